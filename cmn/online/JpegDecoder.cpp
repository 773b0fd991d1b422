#include "JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

namespace cmn
{

namespace
{
/** Progressive pictures may hold any number of scans, each a pass over the whole picture: more
    than a picture ever needs is refused rather than decoded for minutes. */
constexpr int maxScans = 100;

struct ErrorManager
{
    jpeg_error_mgr fields {};
    std::jmp_buf jump {};
};

[[noreturn]] void jumpOut (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<ErrorManager*> (info->err)->jump, 1);
}

/** Warnings go unprinted; a picture cut short or with damaged data counts as damaged, as a PNG cut
    short does, rather than being shown with grey for its missing part: whether the data ends
    (EOF) or an end marker comes early (HIT_MARKER) makes no difference. */
void onMessage (j_common_ptr info, int level)
{
    const auto code = info->err->msg_code;
    if (level < 0
        && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE || code == JWRN_MUST_RESYNC))
        jumpOut (info);
}

bool isInkColourSpace (J_COLOR_SPACE space)
{
    return space == JCS_CMYK || space == JCS_YCCK;
}

void limitScans (j_common_ptr info)
{
    auto* decompress = reinterpret_cast<j_decompress_ptr> (info);
    if (decompress->input_scan_number > maxScans)
        jumpOut (info);
}

/** Sets the decoder up and reads the header; false for damaged data or a picture over the limits.
    Only plain C data lives in this frame, so the jump back skips no destructor. */
bool readHeader (jpeg_decompress_struct& info, ErrorManager& errors, jpeg_progress_mgr& progress, const void* data,
                 size_t size, int maxSide, juce::int64 maxPixels)
{
    if (setjmp (errors.jump) != 0)
        return false;
    jpeg_create_decompress (&info);
    info.progress = &progress;
    jpeg_mem_src (&info, static_cast<const unsigned char*> (data), (unsigned long) size);
    if (jpeg_read_header (&info, TRUE) != JPEG_HEADER_OK)
        return false;
    if (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB
        && ! isInkColourSpace (info.jpeg_color_space))
        return false;
    if (info.image_width < 1 || info.image_height < 1 || info.image_width > (JDIMENSION) maxSide
        || info.image_height > (JDIMENSION) maxSide || (juce::int64) info.image_width * info.image_height > maxPixels)
        return false;
    // libjpeg turns YCCK into CMYK but CMYK into nothing else.
    info.out_color_space = isInkColourSpace (info.jpeg_color_space) ? JCS_CMYK : JCS_EXT_RGBX;
    return true;
}

/** A row of four bytes a pixel, RGBX or CMYK, as RGB. Pictures with Adobe's marker (all that
    programs write in CMYK) store the inks inverted. */
void storeRow (const jpeg_decompress_struct& info, const unsigned char* row, const juce::Image::BitmapData& out, int y)
{
    const auto inks = info.out_color_space == JCS_CMYK;
    const auto inverted = inks && info.saw_Adobe_marker;
    for (int x = 0; x < out.width; ++x)
    {
        const auto* p = row + 4 * x;
        auto* pixel = reinterpret_cast<juce::PixelRGB*> (out.getPixelPointer (x, y));
        if (! inks)
        {
            pixel->setARGB (0xff, p[0], p[1], p[2]);
            continue;
        }
        // What the black ink leaves of the light, and what each coloured ink leaves of that.
        const auto light = inverted ? p[3] : 255 - p[3];
        const auto channel = [inverted, light] (int ink) { return (juce::uint8) (((inverted ? ink : 255 - ink) * light + 127) / 255); };
        pixel->setARGB (0xff, channel (p[0]), channel (p[1]), channel (p[2]));
    }
}

/** Decodes the rows one by one through the row buffer (four bytes a pixel) into the image. */
bool readPixels (jpeg_decompress_struct& info, ErrorManager& errors, unsigned char* row, const juce::Image::BitmapData& out)
{
    if (setjmp (errors.jump) != 0)
        return false;
    if (! jpeg_start_decompress (&info) || info.output_components != 4
        || info.output_width != (JDIMENSION) out.width || info.output_height != (JDIMENSION) out.height)
        return false;
    while (info.output_scanline < info.output_height)
    {
        const auto y = (int) info.output_scanline;
        JSAMPROW rows[] = { row };
        if (jpeg_read_scanlines (&info, rows, 1) != 1)
            return false;
        storeRow (info, row, out, y);
    }
    jpeg_finish_decompress (&info);
    return true;
}
} // namespace

juce::Image decodeJpeg (const void* data, size_t size, int maxSide, juce::int64 maxPixels)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (bytes == nullptr || size < 4 || bytes[0] != 0xff || bytes[1] != 0xd8)
        return {};

    jpeg_decompress_struct info {};
    ErrorManager errors;
    info.err = jpeg_std_error (&errors.fields);
    errors.fields.error_exit = jumpOut;
    errors.fields.emit_message = onMessage;
    jpeg_progress_mgr progress {};
    progress.progress_monitor = limitScans;

    juce::Image image;
    auto decoded = false;
    if (readHeader (info, errors, progress, data, size, maxSide, maxPixels))
    {
        image = juce::Image (juce::Image::RGB, (int) info.image_width, (int) info.image_height, false);
        juce::HeapBlock<unsigned char> row ((size_t) info.image_width * 4);
        const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        decoded = readPixels (info, errors, row.get(), out);
    }
    // Safe also when the set-up failed half-way: it frees only what was allocated.
    jpeg_destroy_decompress (&info);
    return decoded ? image : juce::Image();
}

} // namespace cmn
