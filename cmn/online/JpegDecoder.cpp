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

/** Warnings go unprinted; a picture cut short counts as damaged, as a PNG cut short does, rather
    than being shown with grey for its missing part. */
void onMessage (j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        jumpOut (info);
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
    if (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB)
        return false;
    if (info.image_width < 1 || info.image_height < 1 || info.image_width > (JDIMENSION) maxSide
        || info.image_height > (JDIMENSION) maxSide || (juce::int64) info.image_width * info.image_height > maxPixels)
        return false;
    info.out_color_space = JCS_EXT_RGBX;
    return true;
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
        for (int x = 0; x < out.width; ++x)
            reinterpret_cast<juce::PixelRGB*> (out.getPixelPointer (x, y))->setARGB (0xff, row[4 * x], row[4 * x + 1], row[4 * x + 2]);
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
