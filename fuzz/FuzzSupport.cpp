/*
 * Prepares each harness before libFuzzer's first input. LLVMFuzzerInitialize makes a scratch
 * folder, points HOME and XDG_CONFIG_HOME at it, removes the folder at exit and starts JUCE's GUI
 * initialiser, which is never deleted. With the seed variable set, it then writes the harness's
 * seeds and exits before any fuzzing. Every writeSeed overload ends in the raw-bytes one.
 */
#include "FuzzSupport.h"

#include <juce_events/juce_events.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace fuzz
{

namespace
{
juce::File scratchHome;
// Kept for the whole run: harnesses keep JUCE objects in statics that outlive main.
juce::ScopedJuceInitialiser_GUI* juceInitialiser = nullptr;

void removeScratchHome()
{
    scratchHome.deleteRecursively();
}

/** A fresh folder in memory where there is one: the harnesses write files for every input. */
juce::File makeScratchHome()
{
    const juce::File shm ("/dev/shm");
    // /dev/shm is used only when it is a writable folder; otherwise /tmp is used.
    const auto parent = shm.isDirectory() && shm.hasWriteAccess() ? shm : juce::File ("/tmp");
    // mkdtemp replaces the trailing six X's in place and creates the folder.
    auto path = parent.getChildFile ("fathomrig-fuzz-XXXXXX").getFullPathName().toStdString();
    if (mkdtemp (path.data()) == nullptr)
    {
        std::perror ("mkdtemp");
        std::abort();
    }
    return juce::File (path);
}
} // namespace

juce::File getScratchHome()
{
    return scratchHome;
}

void require (bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf (stderr, "finding: %s\n", what);
    std::abort();
}

void writeSeed (const juce::File& folder, const juce::String& name, const void* data, size_t size)
{
    require (folder.getChildFile (name).replaceWithData (data, size), "cannot write a seed");
}

void writeSeed (const juce::File& folder, const juce::String& name, const juce::String& text)
{
    // Writes the UTF-8 bytes without the terminating null.
    writeSeed (folder, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void writeSeed (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& data)
{
    writeSeed (folder, name, data.getData(), data.getSize());
}

} // namespace fuzz

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::scratchHome = fuzz::makeScratchHome();
    std::atexit (fuzz::removeScratchHome);
    // These are set before JUCE starts, so files that the code under test writes under the home or
    // config folder land in the scratch folder.
    setenv ("HOME", fuzz::scratchHome.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", fuzz::scratchHome.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    fuzz::juceInitialiser = new juce::ScopedJuceInitialiser_GUI();

    if (const auto* seeds = std::getenv ("FATHOMRIG_FUZZ_SEEDS"))
    {
        const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (seeds));
        fuzz::require (folder.createDirectory().wasOk(), "cannot create the seed folder");
        fuzz::writeSeeds (folder);
        // exit runs the atexit handler, so the scratch folder is removed in seed mode too. The
        // seed folder, taken relative to the working directory, stays.
        std::exit (0);
    }
    return 0;
}
