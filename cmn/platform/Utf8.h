#pragma once

#include <string>
#include <string_view>

namespace cmn::platform
{

/** Whether the bytes are well-formed UTF-8. JUCE 7.0.5 copies other bytes into its strings with a
    buffer sized for the characters it decodes (an overlong form, say), which overflows it: outside
    bytes are checked or repaired before JUCE sees them. */
bool isWellFormedUtf8 (std::string_view bytes);

/** The bytes as well-formed UTF-8: every byte that does not belong to a well-formed sequence
    (a stray continuation byte, an overlong form, a surrogate, a value beyond U+10FFFF, a sequence
    cut short) becomes U+FFFD. Well-formed text comes back unchanged. */
std::string repairUtf8 (std::string_view bytes);

} // namespace cmn::platform
