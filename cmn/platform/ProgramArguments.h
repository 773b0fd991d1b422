#pragma once

#include <string>
#include <string_view>

namespace cmn::platform
{

/** A program that compiles ProgramArguments.cpp into itself has its arguments and environment
    repaired with repairUtf8 before main runs: JUCE copies such text into its strings with a
    buffer sized for the characters it decodes, and other bytes would overflow it.
    These give the arguments (argv[0] first) and the environment exactly as they came, each
    ended by a null pointer, for a program that hands them on. */
char* const* originalArguments();
char* const* originalEnvironment();

} // namespace cmn::platform
