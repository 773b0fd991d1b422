// Opens through the desktop with an opener that still runs when JUCE shuts down, as when a host
// unloads the plug-in meanwhile. Afterwards no thread and no descriptor is left of it, and nothing
// is called once it ends: in a host the code to call would be gone. Exit code 0 when all holds.
#include "cmn/platform/DesktopOpener.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
int countEntries (const char* folder)
{
    return juce::File (folder).getNumberOfChildFiles (juce::File::findFilesAndDirectories);
}
} // namespace

int main()
{
    const auto ended = juce::File::createTempFile ("opener-ended");
    const auto descriptorsBefore = countEntries ("/proc/self/fd");
    bool called = false;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        cmn::platform::setDesktopOpener ({ "/bin/sh", "-c", "sleep 1; touch '" + ended.getFullPathName() + "'", "opener" });
        cmn::platform::openWithDesktop ("/tmp", [&called] (bool) { called = true; });
        if (called)
        {
            std::puts ("the opener did not start");
            return 1;
        }
    }

    int failures = 0;
    const auto fail = [&failures] (const char* what) { std::puts (what); ++failures; };
    if (countEntries ("/proc/self/task") != 1)
        fail ("a thread is left");

    for (int i = 0; i < 3000 && ! ended.exists(); ++i)
        juce::Thread::sleep (10);
    // Time for anything still waiting for the opener to notice that it ended.
    juce::Thread::sleep (200);
    ended.deleteFile();

    if (countEntries ("/proc/self/task") != 1)
        fail ("a thread is left after the opener ended");
    if (countEntries ("/proc/self/fd") != descriptorsBefore)
        fail ("a descriptor is left open");
    if (called)
        fail ("called after JUCE shut down");
    return failures == 0 ? 0 : 1;
}
