/*
 * Checks and repairs UTF-8 byte strings. wellFormedLength measures the one sequence at the front
 * of the bytes. isWellFormedUtf8 steps through the bytes sequence by sequence and fails at the
 * first bad one. repairUtf8 copies each good sequence and writes U+FFFD for each bad byte before
 * going on at the next byte.
 */
#include "Utf8.h"

namespace cmn::platform
{
namespace
{
/** The length of the well-formed sequence at the start of bytes, or 0. */
size_t wellFormedLength (std::string_view bytes)
{
    // Callers pass only non-empty bytes, because the lead byte is read without a size check.
    const auto byte = [&bytes] (size_t i) { return (unsigned char) bytes[i]; };
    const auto lead = byte (0);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // the range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0; // overlong below
        else if (lead == 0xed)
            high = 0x9f; // surrogates above
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f; // beyond U+10FFFF above
    }
    else
        return 0;

    // The size check comes before byte (1) is read. E0 80 80 fails here because a lead of 0xe0
    // needs a second byte of at least 0xa0.
    if (bytes.size() < length || byte (1) < low || byte (1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if ((byte (i) & 0xc0) != 0x80)
            return 0;
    return length;
}
} // namespace

bool isWellFormedUtf8 (std::string_view bytes)
{
    while (! bytes.empty())
    {
        const auto length = wellFormedLength (bytes);
        if (length == 0)
            return false;
        bytes.remove_prefix (length);
    }
    return true;
}

std::string repairUtf8 (std::string_view bytes)
{
    std::string result;
    result.reserve (bytes.size());
    while (! bytes.empty())
    {
        if (const auto length = wellFormedLength (bytes); length > 0)
        {
            result.append (bytes.substr (0, length));
            bytes.remove_prefix (length);
        }
        else
        {
            // Only one byte is skipped, so a valid byte after a bad lead is kept. For example, C3
            // 41 becomes EF BF BD followed by 'A'.
            result.append ("\xef\xbf\xbd");
            bytes.remove_prefix (1);
        }
    }
    return result;
}

} // namespace cmn::platform
