#include "OutsideData.h"

#include <cstring>
#include <strings.h>

namespace cmn::OutsideData
{

bool isSafeXmlText (const char* text, size_t size)
{
    // A strict reading of the XML this program writes, so that JUCE's parser never meets an error
    // it would recover from in its own way (nesting deeper, or going round in circles).
    size_t i = 0;
    auto at = [&] (const char* prefix)
    {
        const auto length = std::strlen (prefix);
        return size - i >= length && std::memcmp (text + i, prefix, length) == 0;
    };
    // Moves past the terminator; false when there is none.
    auto skipPast = [&] (const char* terminator)
    {
        const auto length = std::strlen (terminator);
        const auto* found = static_cast<const char*> (memmem (text + i, size - i, terminator, length));
        if (found == nullptr)
            return false;
        i = (size_t) (found - text) + length;
        return true;
    };
    auto skipBlanks = [&]
    {
        while (i < size && (text[i] == ' ' || (text[i] >= 9 && text[i] <= 13)))
            ++i;
    };
    // Names in plain ASCII, made of the characters JUCE reads as name characters.
    auto skipName = [&]
    {
        const auto start = i;
        for (; i < size; ++i)
        {
            const auto c = text[i];
            if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                   || c == ':' || c == '.'))
                break;
        }
        return i > start;
    };

    // A character or entity reference, in the forms JUCE reads to their end: others make it read on
    // to the next ";" wherever that is, quotes and tags included.
    auto skipReference = [&]
    {
        const auto start = ++i;
        const auto hex = at ("#x") || at ("#X");
        const auto decimal = ! hex && at ("#");
        if (hex || decimal)
        {
            i += hex ? 2 : 1;
            juce::uint32 code = 0;
            const auto digitsStart = i;
            for (; i < size && text[i] != ';'; ++i)
            {
                const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[i])
                                       : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
                if (digit < 0 || i - digitsStart >= (hex ? 6u : 7u))
                    return false;
                code = code * (hex ? 16u : 10u) + (juce::uint32) digit;
            }
            // Characters XML allows in a document.
            if (i == digitsStart || i == size || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;
            ++i;
            return true;
        }
        for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (size - start >= std::strlen (name) && strncasecmp (text + start, name, std::strlen (name)) == 0)
            {
                i = start + std::strlen (name);
                return true;
            }
        }
        return false;
    };

    int depth = 0;
    while (i < size)
    {
        if (at ("<!--"))
        {
            i += 4;
            if (! skipPast ("-->"))
                return false;
        }
        else if (depth == 0 && at ("<?"))
        {
            // The declaration, or an instruction before the root element; as in the parser, its end
            // is looked for after the "<?".
            i += 2;
            if (! skipPast ("?>"))
                return false;
        }
        else if (depth > 0 && at ("<![CDATA["))
        {
            i += 9;
            if (! skipPast ("]]>"))
                return false;
        }
        else if (depth > 0 && at ("</"))
        {
            i += 2;
            skipName();
            skipBlanks();
            if (! at (">"))
                return false;
            ++i;
            if (--depth == 0)
                return true;
        }
        else if (at ("<"))
        {
            ++i;
            if (! skipName())
                return false;
            for (;;)
            {
                skipBlanks();
                if (at ("/>"))
                {
                    i += 2;
                    if (depth == 0)
                        return true;
                    break;
                }
                if (at (">"))
                {
                    ++i;
                    if (++depth > maxXmlDepth)
                        return false;
                    break;
                }
                if (! skipName())
                    return false;
                skipBlanks();
                if (! at ("="))
                    return false;
                ++i;
                skipBlanks();
                if (! (at ("\"") || at ("'")))
                    return false;
                const auto quote = text[i++];
                while (i < size && text[i] != quote && text[i] != '<')
                    if (text[i] != '&')
                        ++i;
                    else if (! skipReference())
                        return false;
                if (! (i < size && text[i] == quote))
                    return false;
                ++i;
            }
        }
        else if (depth > 0 && text[i] == '&')
        {
            if (! skipReference())
                return false;
        }
        else if (depth > 0 || text[i] == ' ' || (text[i] >= 9 && text[i] <= 13))
        {
            // Text, or blanks before the root element.
            ++i;
        }
        else
        {
            return false;
        }
    }
    // The root element never ended.
    return false;
}

std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t size)
{
    const auto* start = static_cast<const char*> (data);
    if (start == nullptr)
        return nullptr;
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (start))
    {
        start += 3;
        size -= 3;
    }
    if (size > (size_t) std::numeric_limits<int>::max() || std::memchr (start, 0, size) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (start, (int) size) || ! isSafeXmlText (start, size))
        return nullptr;

    juce::XmlDocument document (juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + size)));
    auto root = document.getDocumentElement();
    if (root == nullptr || document.getLastParseError().isNotEmpty())
        return nullptr;
    return root;
}

std::optional<double> parseNumber (const juce::String& text)
{
    const auto t = text.trim();
    auto p = t.getCharPointer();
    auto digits = [&p]
    {
        int count = 0;
        for (; p.isDigit(); ++p)
            ++count;
        return count;
    };
    if (*p == '+' || *p == '-')
        ++p;
    auto mantissa = digits();
    if (*p == '.')
    {
        ++p;
        mantissa += digits();
    }
    if (mantissa == 0)
        return std::nullopt;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        int zeros = 0;
        for (; *p == '0'; ++p)
            ++zeros;
        // JUCE gathers the exponent in an int, which longer ones overflow.
        const auto significant = digits();
        if (zeros + significant == 0 || significant > 4)
            return std::nullopt;
    }
    if (! p.isEmpty())
        return std::nullopt;

    const auto value = t.getDoubleValue();
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}

} // namespace cmn::OutsideData
