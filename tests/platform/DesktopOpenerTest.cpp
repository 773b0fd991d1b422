#include "RecordingOpener.h"
#include "cmn/platform/DesktopOpener.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

TEST (DesktopOpener, PassesTheTextAsOneArgumentThatNoShellSees)
{
    const char* texts[] = {
        "/home/user/My Presets/Korvane",
        "https://example.com/a?b=c&d=\"e\"",
        "/tmp/x/$(touch MARKER)",
        "/tmp/x/`touch MARKER`; touch MARKER",
        "it's \\ \"quoted\"",
    };
    for (auto* text : texts)
    {
        RecordingOpener opener;
        const auto marker = juce::File::getCurrentWorkingDirectory().getChildFile ("MARKER");
        ASSERT_TRUE (cmn::platform::openWithDesktop (text)) << text;
        const auto arguments = opener.waitForArguments();
        ASSERT_EQ (arguments.size(), 1) << text;
        EXPECT_EQ (arguments[0], juce::String (text));
        EXPECT_FALSE (marker.exists()) << text;
    }
}

TEST (DesktopOpener, ReportsAnOpenerThatCannotStart)
{
    cmn::platform::setDesktopOpener ({ "/nonexistent/fathomrig-opener" });
    EXPECT_FALSE (cmn::platform::openWithDesktop ("/tmp"));
    cmn::platform::setDesktopOpener ({});
    EXPECT_FALSE (cmn::platform::openWithDesktop (""));
    EXPECT_FALSE (cmn::platform::startDetachedProcess ({}));
}

TEST (DesktopOpener, TellsWhetherTheOpenerSucceeded)
{
    const struct
    {
        const char* opener;
        bool opened;
    } table[] = {
        { "/bin/true", true },
        { "/bin/false", false },
        { "/nonexistent/fathomrig-opener", false },
    };
    for (const auto& row : table)
    {
        cmn::platform::setDesktopOpener ({ row.opener });
        juce::WaitableEvent finished;
        std::atomic<int> result { -1 };
        cmn::platform::openWithDesktop ("/tmp", [&] (bool opened)
                                        {
                                            result = opened ? 1 : 0;
                                            finished.signal();
                                        });
        EXPECT_TRUE (finished.wait (60000)) << row.opener;
        EXPECT_EQ (result.load(), row.opened ? 1 : 0) << row.opener;
    }
    cmn::platform::setDesktopOpener ({});
}

TEST (DesktopOpener, ChildInheritsNoOpenDescriptor)
{
    RecordingOpener opener;
    juce::TemporaryFile open;
    const auto fd = ::open (open.getFile().getFullPathName().toRawUTF8(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE (fd, 3);
    ASSERT_TRUE (cmn::platform::openWithDesktop ("/tmp"));
    opener.waitForArguments();
    juce::StringArray inherited;
    inherited.addLines (opener.descriptors.loadFileAsString());
    inherited.removeEmptyStrings (false);
    ::close (fd);
    EXPECT_FALSE (inherited.contains (open.getFile().getFullPathName())) << inherited.joinIntoString (" ");
    EXPECT_TRUE (inherited.contains ("/dev/null"));
}
