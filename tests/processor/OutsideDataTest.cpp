/*
 * Tests the checks that stand between outside data and JUCE's XML and number reading.
 * isSafeXmlText screens raw bytes, parseXml returns an element or null, and parseNumber returns a
 * double or nothing. Documents the program writes, and ordinary XML forms, must pass both the
 * screen and the parser. Texts that the rows' comments say make the parser loop, recurse, read
 * files or run on must be refused by the screen, and parseXml must refuse them too. Only the given
 * byte count may be read, and numbers are taken only in plain decimal form.
 */
#include "cmn/processor/OutsideData.h"
#include <gtest/gtest.h>

namespace
{
using cmn::OutsideData::isSafeXmlText;
using cmn::OutsideData::parseNumber;
using cmn::OutsideData::parseXml;

// Passes the string's size as the length, so the check is bounded by it rather than by a
// terminating zero.
bool isSafe (const std::string& text)
{
    return isSafeXmlText (text.data(), text.size());
}

// For example, depth 2 gives "<a><a></a></a>", and depth 0 gives an empty string.
std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}
} // namespace

TEST (OutsideData, TheXmlThisProgramWritesIsRead)
{
    // Besides the program's own output, these cover forms the screen must not refuse: CRLF line
    // ends, escaped values, single quotes, comments and instructions before the root, CDATA,
    // spaces around "=", a space before ">" and text after the root.
    const char* const documents[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Korvane-Fathomrig uid=\"{1}\" preset_name=\"B&amp;ss &lt;1&gt;\"\r\n"
        "                   drive=\"0.5\"/>\r\n",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <state><params><PARAM id=\"bass\" value=\"50.0\"/></params>"
        "<otherState preset_uid=\"\" wnd.x=\"-1\"/></state>",
        "<PROPERTIES>\n  <VALUE name=\"pb\" val=\"17\"/>\n  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType='JACK'/>\n"
        "  </VALUE>\n</PROPERTIES>\n",
        "<!-- made by hand --><?other instruction?><a>text &#233; <![CDATA[<b>]]><!-- <c> --><d x = \"1\" /></a > trailing",
        "<a x=\"&amp;&LT;&gt;&quot;&apos;&#x1F600;&#1114111;\">&#9;&amp;</a>",
    };
    // Each pointer is copied into a std::string, so size() gives the length that is passed on.
    for (const std::string text : documents)
    {
        SCOPED_TRACE (text);
        EXPECT_TRUE (isSafe (text));
        EXPECT_NE (parseXml (text.data(), text.size()), nullptr);
    }
    // Exactly maxXmlDepth levels is still accepted; one level more is among the refused rows
    // below.
    EXPECT_TRUE (isSafe (nested (cmn::OutsideData::maxXmlDepth)));

    // A leading byte-order mark must not stop parseXml from reading the attribute.
    const std::string withBom = "\xef\xbb\xbf<a n=\"x\"/>";
    const auto root = parseXml (withBom.data(), withBom.size());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("n"), "x");
}

TEST (OutsideData, TextThatWouldUpsetJucesParserIsRefused)
{
    const std::pair<const char*, std::string> rows[] = {
        // The parser reads the named file, or expands entities without end.
        { "document type", "<!DOCTYPE a SYSTEM \"/etc/passwd\"><a x=\"&e;\"/>" },
        { "entities", "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY b \"&c;&c;\"><!ENTITY c \"x\">]><a x=\"&b;\"/>" },
        { "entity after the root element starts", "<a><!ENTITY b \"x\"></a>" },
        // The parser goes round in circles on these.
        { "instruction inside an element", "<a><?x?>text</a>" },
        { "instruction inside a cut-off element", "<userr><?x\"?>h/>" },
        { "instruction after a damaged attribute", "<s><p a=\"b\"P x=\"<?.0\"/><q>t\"?> /></s>" },
        // Each level is a level of recursion in the parser.
        { "too deep", nested (cmn::OutsideData::maxXmlDepth + 1) },
        { "deep behind a damaged attribute", "<a y x=\"" + nested (100) + "\"/>" },
        { "deep behind a comment in a tag", "<a <!-- /> --> >" + nested (100) + "</a>" },
        // The parser reads on to the next ";" wherever that is.
        { "reference read past its quote", "<a x=\"&#1]]>\"/><?x?>" },
        { "unknown entity", "<a>&unknown;</a>" },
        { "reference without its end", "<a x=\"&amp\"/>" },
        { "reference to no character", "<a>&#0;</a>" },
        { "reference to half a character", "<a>&#xD800;</a>" },
        { "reference beyond the characters", "<a>&#x110000;</a>" },
        // The parser looks for the end after "<?": what it takes for the root element is <r>.
        { "instruction ending where it starts", "<?>\n<a/>?><r>t<?u?>u</r>" },
        { "cut off", "<a><b x=\"1\"/>" },
        { "cut off in a tag", "<a x=\"1\"" },
        { "no root element", "just text" },
        { "empty", "" },
        { "name not in ASCII", "<\xc3\xa9/>" },
        { "unquoted value", "<a x=1/>" },
        { "bracket in a value", "<a x=\"<\"/>" },
        { "unterminated comment", "<a><!-- </a>" },
    };
    for (const auto& [name, text] : rows)
    {
        SCOPED_TRACE (name);
        // Stops here rather than handing the parser a text it would never finish.
        ASSERT_FALSE (isSafe (text));
        // parseXml must also return null for every text the screen refused.
        EXPECT_EQ (parseXml (text.data(), text.size()), nullptr);
    }
}

TEST (OutsideData, BytesThatAreNoTextAreRefused)
{
    // The zero byte lies inside the 11-byte length, so it is part of the data checked; the other
    // row's value is not valid UTF-8.
    const std::pair<const char*, std::string> rows[] = {
        { "zero byte", std::string ("<a x=\"1\"/>\0", 11) },
        { "not UTF-8", "<a x=\"caf\xe9\"/>" },
    };
    for (const auto& [name, text] : rows)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (parseXml (text.data(), text.size()), nullptr);
    }
}

TEST (OutsideData, OnlyTheGivenBytesAreRead)
{
    // File contents have no terminating zero: the bytes after them, here the end of the element,
    // must never count.
    const std::string bytes = "<a n=\"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\"/>";
    // Without its last two bytes the text ends on an unclosed tag; the null result shows that the
    // bytes still in memory after that length were not used.
    EXPECT_EQ (parseXml (bytes.data(), bytes.size() - 2), nullptr);

    const auto root = parseXml (bytes.data(), bytes.size());
    ASSERT_NE (root, nullptr);
    // The attribute comes back as the UTF-8 bytes decoded into one string.
    EXPECT_EQ (root->getStringAttribute ("n"), juce::String::fromUTF8 ("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"));
}

TEST (OutsideData, NumbersAreReadOnlyInFullDecimalForm)
{
    // Accepted are surrounding spaces, a sign, digits on only one side of the point, and exponent
    // zeros, so "2e0000000000000001" is 20. Refused are trailing text, empty text, nan, inf, hex,
    // commas, doubled signs and values beyond double range such as 1e400.
    const std::pair<const char*, std::optional<double>> rows[] = {
        { "0.5", 0.5 },          { " 1e3 ", 1000.0 },   { "-0", 0.0 },           { ".5", 0.5 },
        { "5.", 5.0 },           { "+1", 1.0 },         { "1E-0002", 0.01 },     { "2e0000000000000001", 20.0 },
        { "abc", {} },           { "0.5x", {} },        { "", {} },              { "nan", {} },
        { "inf", {} },           { "1e400", {} },       { "1e", {} },            { "e5", {} },
        { "0x10", {} },          { "1,5", {} },         { "--1", {} },           { "1e10000", {} },
        // JUCE's reader gathers the exponent in an int, which these overflow: the second wraps to 10.
        { "0.3E700000047683716", {} }, { "1e4294967297", {} },
    };
    for (const auto& [text, expected] : rows)
    {
        SCOPED_TRACE (text);
        const auto value = parseNumber (text);
        // Presence is asserted first, so a wrongly refused text stops the case before the empty
        // optional would be read.
        ASSERT_EQ (value.has_value(), expected.has_value());
        if (expected)
        {
            // EXPECT_DOUBLE_EQ allows a few units of rounding, so "1E-0002" matches 0.01 written
            // as a literal.
            EXPECT_DOUBLE_EQ (*value, *expected);
        }
    }
}
