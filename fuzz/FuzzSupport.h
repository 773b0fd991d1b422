#pragma once

#include <juce_core/juce_core.h>
#include <cstddef>
#include <cstdint>

/** What every harness shares: before the first input the program gets a scratch home and
    configuration folder (removed at exit) and JUCE's message manager, as in a host.

    Run with FATHOMRIG_FUZZ_SEEDS=<folder>, a harness writes its seed inputs there and ends; the
    committed corpus fuzz/corpus/<harness> was made that way. */
namespace fuzz
{

/** Writes the harness's seeds into the folder: real inputs made by the code, and damaged ones. */
void writeSeeds (const juce::File& folder);

/** The scratch home of this run. */
juce::File getScratchHome();

/** Stops the run as a finding (libFuzzer saves the input) when the condition does not hold. */
void require (bool condition, const char* what);

/** Writes one seed file. */
void writeSeed (const juce::File& folder, const juce::String& name, const void* data, size_t size);
void writeSeed (const juce::File& folder, const juce::String& name, const juce::String& text);
void writeSeed (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& data);

} // namespace fuzz
