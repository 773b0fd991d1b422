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

    /** A PNG of one colour, as a paint program writes it: no colour-space chunks. colourType is
        PNG's (0 grey, 2 RGB, 4 grey and alpha, 6 RGBA); each sample is value at the given bit
        depth (8 or 16), the alpha sample fully opaque. */
    static std::vector<juce::uint8> plain (int width, int height, int colourType, int bitDepth, juce::uint16 value)
    {
        const int channels = colourType == 0 ? 1 : colourType == 2 ? 3 : colourType == 4 ? 2 : 4;
        const auto hasAlpha = colourType == 4 || colourType == 6;
        const auto maxSample = (juce::uint16) ((1 << bitDepth) - 1);
        std::string rows;
        for (int y = 0; y < height; ++y)
        {
            rows += '\0'; // no filter
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                {
                    const auto sample = hasAlpha && c == channels - 1 ? maxSample : value;
                    if (bitDepth == 16)
                        rows += (char) (sample >> 8);
                    rows += (char) (sample & 0xff);
                }
        }
        std::string compressed (compressBound ((uLong) rows.size()), '\0');
        auto compressedSize = (uLongf) compressed.size();
        ::compress (reinterpret_cast<Bytef*> (compressed.data()), &compressedSize,
                    reinterpret_cast<const Bytef*> (rows.data()), (uLong) rows.size());
        compressed.resize (compressedSize);

        std::vector<juce::uint8> header;
        appendBigEndian (header, (juce::uint32) width);
        appendBigEndian (header, (juce::uint32) height);
        header.insert (header.end(), { (juce::uint8) bitDepth, (juce::uint8) colourType, 0, 0, 0 });
        auto out = signature();
        appendChunk (out, "IHDR", std::string (header.begin(), header.end()));
        appendChunk (out, "IDAT", compressed);
        appendChunk (out, "IEND", {});
        return out;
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
