#pragma once

#include <juce_core/juce_core.h>
#include <functional>

namespace cmn::platform
{

/** Hands a file, folder or address to the desktop's opener (xdg-open) as one argument of an
    argument list: no shell ever sees the text, so quotes, blanks or $(...) in it stay inert.
    Returns true when the opener process was started, false when it could not be (for example
    when no opener is installed). Never waits for the opener to finish. */
bool openWithDesktop (const juce::String& fileOrAddress);

/** The same, and tells whether the opener did its work: whenFinished gets true when the opener
    exited with status 0, false when it could not be started or failed. It is called on a thread
    of its own once the opener ended, or at once, on the calling thread, when it could not start. */
void openWithDesktop (const juce::String& fileOrAddress, std::function<void (bool opened)> whenFinished);

/** Replaces the opener program and its leading arguments (the default is just "xdg-open");
    an empty list restores the default. Tests point this at a program of their own. */
void setDesktopOpener (const juce::StringArray& commandAndLeadingArguments);

/** Starts a program with an argument list (argv[0] is the program, looked up in PATH when it has
    no slash), in its own session, with standard input and output on /dev/null and without this
    process's other open descriptors. The child is reaped in the background. Returns false when
    the program could not be started. onExit, when given, gets the exit status (-1 when it did not
    exit normally) on the reaping thread. */
bool startDetachedProcess (const juce::StringArray& arguments, std::function<void (int status)> onExit = {});

} // namespace cmn::platform
