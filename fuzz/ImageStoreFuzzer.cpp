// The image store decodes its pictures and reads a film strip's frame size from the PNG's text
// chunks. Whatever bytes a picture holds, decoding it must neither crash nor hang nor take memory
// out of all proportion to the picture.
#include "FuzzSupport.h"
#include "cmn/editor/BinResManager.h"
#include "cmn/editor/ControlImageStrip.h"

namespace
{
/** Not an id of the store: the handle decodes the bytes it is given. */
constexpr juce::int64 fuzzedId = -1;

/** A PNG chunk: length, type, data and a CRC (not checked by the reader, but by libpng). */
void appendChunk (juce::MemoryOutputStream& out, const char* type, const juce::MemoryBlock& data)
{
    juce::MemoryBlock typeAndData (type, 4);
    typeAndData.append (data.getData(), data.getSize());
    out.writeIntBigEndian ((int) data.getSize());
    out.write (typeAndData.getData(), typeAndData.getSize());
    juce::uint32 crc = 0xffffffff;
    for (size_t i = 0; i < typeAndData.getSize(); ++i)
    {
        crc ^= (juce::uint8) typeAndData[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    out.writeIntBigEndian ((int) ~crc);
}

juce::MemoryBlock textChunk (const juce::String& keyword, const juce::String& text)
{
    juce::MemoryBlock block (keyword.toRawUTF8(), keyword.getNumBytesAsUTF8());
    block.append ("", 1);
    block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return block;
}

/** The chunks of a PNG up to its image data, with the given text chunks in front of IDAT. */
juce::MemoryBlock withTextChunks (const juce::MemoryBlock& png, const std::vector<juce::MemoryBlock>& texts)
{
    juce::MemoryOutputStream out;
    const auto* bytes = static_cast<const juce::uint8*> (png.getData());
    size_t pos = 8;
    out.write (bytes, 8);
    bool textsWritten = false;
    while (pos + 12 <= png.getSize())
    {
        const auto length = (size_t) juce::ByteOrder::bigEndianInt (bytes + pos);
        if (! textsWritten && std::memcmp (bytes + pos + 4, "IDAT", 4) == 0)
        {
            for (const auto& text : texts)
                appendChunk (out, "tEXt", text);
            textsWritten = true;
        }
        out.write (bytes + pos, length + 12);
        pos += length + 12;
    }
    return out.getMemoryBlock();
}
} // namespace

void fuzz::writeSeeds (const juce::File& folder)
{
    auto seed = [&] (const char* name, const juce::MemoryBlock& block) { writeSeed (folder, name, block); };

    // A small picture of each stored kind, encoded as the store's pictures are.
    juce::Image picture (juce::Image::ARGB, 8, 24, true);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 8; ++x)
            picture.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 30), (juce::uint8) (y * 10), 200,
                                                    (juce::uint8) (255 - y)));
    juce::MemoryOutputStream pngOut;
    require (juce::PNGImageFormat().writeImageToStream (picture, pngOut), "cannot encode a seed");
    const auto png = pngOut.getMemoryBlock();
    seed ("strip", withTextChunks (png, { textChunk ("frame_w=8", ""), textChunk ("frame_h=8", "") }));
    seed ("strip-text-after-nul", withTextChunks (png, { textChunk ("frame_w", "8"), textChunk ("frame_h", "0") }));
    seed ("no-text", png);

    // The palette picture of the store, as stored.
    juce::MemoryBlock palette;
    require (cmn::BinResManager::getResource (64035, palette), "no palette picture");
    seed ("palette", palette);

    juce::MemoryOutputStream jpegOut, gifLike;
    require (juce::JPEGImageFormat().writeImageToStream (picture, jpegOut), "cannot encode a seed");
    seed ("jpeg", jpegOut.getMemoryBlock());
    gifLike << "GIF89a";
    gifLike.writeShort (8);
    gifLike.writeShort (24);
    gifLike.writeByte ((char) 0x80);
    gifLike.writeShort (0);
    for (int i = 0; i < 6; ++i)
        gifLike.writeByte ((char) (i * 40));
    gifLike << ",";
    gifLike.writeShort (0);
    gifLike.writeShort (0);
    gifLike.writeShort (8);
    gifLike.writeShort (24);
    gifLike.writeByte (0);
    gifLike.writeByte (2);
    gifLike.writeByte (2);
    gifLike.writeShort (0x4c84);
    gifLike.writeByte (0);
    gifLike << ";";
    seed ("gif", gifLike.getMemoryBlock());

    // Damaged: cut short, a chunk claiming more than there is, an absurd size, no IDAT.
    seed ("truncated", juce::MemoryBlock (png.getData(), png.getSize() / 2));
    // The first chunk after the header chunk is the text chunk: its length's top byte.
    auto longChunk = withTextChunks (png, { textChunk ("frame_w=8", "") });
    static_cast<juce::uint8*> (longChunk.getData())[33] = 0x7f;
    seed ("chunk-too-long", longChunk);
    auto huge = png;
    for (int i = 16; i < 24; ++i)
        static_cast<juce::uint8*> (huge.getData())[i] = (i % 4 == 0) ? 0 : 0x7f;
    seed ("huge-size", huge);
    seed ("signature-only", juce::MemoryBlock ("\x89PNG\r\n\x1a\n", 8));
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    int frameWidth = 0, frameHeight = 0;
    cmn::BinResManager::readPngFrameSize (data, size, frameWidth, frameHeight);

    const cmn::ControlImageStrip::ImageHandle handle (fuzzedId, data, (int) juce::jmin (size, (size_t) 1 << 30));
    fuzz::require (handle.getNumFrames() >= 0, "a negative number of frames");
    return 0;
}
