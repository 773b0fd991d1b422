#pragma once

#include <juce_graphics/juce_graphics.h>
#include <zlib.h>

#include <string>
#include <vector>

/** Builds PNG byte streams chunk by chunk, including damaged ones. */
struct PngTestData
{
    static void appendBigEndian (std::vector<juce::uint8>& out, juce::uint32 v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back ((juce::uint8) (v >> shift));
    }

    /** A chunk whose length field can lie about its data. */
    static void appendChunk (std::vector<juce::uint8>& out, const char* type, const std::string& data,
                             juce::int64 claimedLength = -1)
    {
        appendBigEndian (out, (juce::uint32) (claimedLength >= 0 ? claimedLength : (juce::int64) data.size()));
        std::vector<juce::uint8> body (type, type + 4);
        body.insert (body.end(), data.begin(), data.end());
        out.insert (out.end(), body.begin(), body.end());
        appendBigEndian (out, (juce::uint32) crc32 (0, body.data(), (uInt) body.size()));
    }

    static std::vector<juce::uint8> signature()
    {
        return { 0x89, 'P', 'N', 'G', 13, 10, 26, 10 };
    }

    /** A real PNG of the image with text chunks (keyword, NUL, text) placed after its header. */
    static std::vector<juce::uint8> encodeWithText (const juce::Image& image, const std::vector<std::string>& texts)
    {
        juce::MemoryOutputStream stream;
        juce::PNGImageFormat().writeImageToStream (image, stream);
        const auto* bytes = static_cast<const juce::uint8*> (stream.getData());
        constexpr size_t headerEnd = 8 + 8 + 13 + 4;
        std::vector<juce::uint8> out (bytes, bytes + headerEnd);
        for (const auto& text : texts)
            appendChunk (out, "tEXt", text);
        out.insert (out.end(), bytes + headerEnd, bytes + stream.getDataSize());
        return out;
    }
};
