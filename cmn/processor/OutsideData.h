#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <optional>

namespace cmn
{

/** Reading what came from outside the program: host state, preset files, settings files. JUCE's
    XML parser reads other files named in a document type, can expand entities without end, goes
    round in circles on some processing instructions, recurses once per level of nesting and takes
    a cut-off document without complaint; its number readers overflow on long digit strings. */
namespace OutsideData
{
    /** Deeper than any document of this program: a state is three levels deep, a preset one. */
    constexpr int maxXmlDepth = 64;

    /** True when JUCE's parser may be given the text: one root element, written as this program
        writes XML (names in ASCII, quoted attribute values without "<", the five named and the
        numeric character references, comments, character data and, before the root element, a
        declaration), with no document type or other declaration and no elements nested deeper
        than maxXmlDepth. Anything after the root element is ignored, as the parser ignores it. */
    bool isSafeXmlText (const char* text, size_t size);

    /** The root element of one complete, well-formed document in UTF-8 (a byte-order mark
        allowed) that is safe to parse; null for anything else, including text with a NUL byte
        and documents the parser reports an error in. The data need not end with a NUL. */
    std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t size);

    /** The number a text holds in decimal form, blanks around it allowed; none for other text
        (JUCE reads "abc" as 0 and "0.5x" as 0.5), for values that are not finite, and for
        exponents of more than four digits, which no value of this program has. */
    std::optional<double> parseNumber (const juce::String& text);
} // namespace OutsideData

} // namespace cmn
