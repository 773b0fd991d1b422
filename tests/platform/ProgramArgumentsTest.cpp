#include "cmn/platform/ProgramArguments.h"
#include "cmn/platform/Utf8.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using cmn::platform::repairUtf8;

TEST (ProgramArguments, RepairUtf8KeepsWellFormedTextAndReplacesEachStrayByte)
{
    const std::string fffd = "\xef\xbf\xbd";
    const std::pair<std::string, std::string> table[] = {
        { "", "" },
        { "plain ASCII", "plain ASCII" },
        { "\xc3\xbc \xe2\x82\xac \xf0\x9f\x8e\xb8 \xf4\x8f\xbf\xbf", "\xc3\xbc \xe2\x82\xac \xf0\x9f\x8e\xb8 \xf4\x8f\xbf\xbf" },
        { "5\x80.txt", "5" + fffd + ".txt" },                        // Windows-1252 euro sign
        { "\xc1\x81" "A", fffd + fffd + "A" },                       // overlong
        { "\xe0\x80\xaf", fffd + fffd + fffd },                      // overlong in three bytes
        { "\xed\xa0\x80", fffd + fffd + fffd },                      // a surrogate
        { "\xf4\x90\x80\x80", fffd + fffd + fffd + fffd },           // beyond U+10FFFF
        { "\xf8\x88\x80\x80\x80", fffd + fffd + fffd + fffd + fffd }, // five bytes
        { "cut \xe2\x82", "cut " + fffd + fffd },                   // cut short at the end
        { "\xe2\x82" "A", fffd + fffd + "A" },                       // cut short before a letter
        { "\xff\xfe", fffd + fffd },
    };
    for (const auto& [bytes, expected] : table)
    {
        SCOPED_TRACE (juce::String::toHexString (bytes.data(), (int) bytes.size()));
        const auto repaired = repairUtf8 (bytes);
        EXPECT_EQ (repaired, expected);
        EXPECT_EQ (cmn::platform::isWellFormedUtf8 (bytes), repaired == bytes);
        // What JUCE makes of it has exactly these bytes.
        ASSERT_TRUE (juce::CharPointer_UTF8::isValidString (repaired.data(), (int) repaired.size()));
        EXPECT_EQ (juce::String (juce::CharPointer_UTF8 (repaired.c_str())).toStdString(), repaired);
    }
}
} // namespace

namespace
{
/** The entries of a /proc file of NUL-ended strings: the process's arguments or environment as
    the kernel was given them. */
std::vector<std::string> readProcEntries (const char* path)
{
    juce::MemoryBlock block;
    juce::File (path).loadFileAsData (block);
    std::vector<std::string> entries;
    const auto* bytes = static_cast<const char*> (block.getData());
    for (size_t start = 0; start < block.getSize();)
    {
        const auto length = strnlen (bytes + start, block.getSize() - start);
        entries.emplace_back (bytes + start, length);
        start += length + 1;
    }
    return entries;
}

std::vector<std::string> entriesOf (char* const* list)
{
    std::vector<std::string> entries;
    for (; *list != nullptr; ++list)
        entries.emplace_back (*list);
    return entries;
}
} // namespace

TEST (ProgramArguments, KeepsTheArgumentsAndEnvironmentThisProgramWasStartedWith)
{
    // Whatever the compiler does with the order of start-up code, the originals are all there.
    const auto arguments = entriesOf (cmn::platform::originalArguments());
    EXPECT_FALSE (arguments.empty());
    EXPECT_EQ (arguments, readProcEntries ("/proc/self/cmdline"));
    EXPECT_EQ (entriesOf (cmn::platform::originalEnvironment()), readProcEntries ("/proc/self/environ"));
}
