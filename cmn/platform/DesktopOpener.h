#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <optional>

namespace cmn::platform
{

/** Hands a file, folder or address to the desktop's opener (xdg-open) as one argument of an
    argument list: no shell ever sees the text, so quotes, blanks or $(...) in it stay inert.
    Returns true when the opener process was started, false when it could not be (for example
    when no opener is installed). Never waits for the opener to finish. Message thread only. */
bool openWithDesktop (const juce::String& fileOrAddress);

/** The same, and tells whether the opener did its work: whenFinished gets true when the opener
    exited with status 0 (or when how it ended is unknown: someone else reaped it), false when it
    could not be started or failed. It is called on the message thread once the opener ended, or
    at once when it could not start. */
void openWithDesktop (const juce::String& fileOrAddress, std::function<void (bool opened)> whenFinished);

/** Replaces the opener program and its leading arguments (the default is just "xdg-open");
    an empty list restores the default. Tests point this at a program of their own. */
void setDesktopOpener (const juce::StringArray& commandAndLeadingArguments);

/** Starts a program with an argument list (argv[0] is the program, looked up in PATH when it has
    no slash), in its own session, with standard input and output on /dev/null and without this
    process's other open descriptors. Returns false when the program could not be started.
    The child is watched by the message loop, which reaps it when it ends and calls onExit, when
    given, with its exit status: -1 when it did not exit normally, none when someone else reaped it
    first (a host that reaps its children, or ignores SIGCHLD). When JUCE shuts down (a host
    unloading the plug-in), children still running are let go and onExit is never called.
    Message thread only. */
bool startDetachedProcess (const juce::StringArray& arguments,
                           std::function<void (std::optional<int> status)> onExit = {});

} // namespace cmn::platform
