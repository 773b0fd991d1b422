#pragma once

#include <benchmark/benchmark.h>
#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>

/** The start of a benchmark program that draws on the X display: Xlib made thread-safe before JUCE
    starts and kept from dying on a stray X error (JUCE sets neither up outside a JUCE application),
    then Google Benchmark. False, after saying so, when there is no display to measure on. */
inline bool startDisplayBenchmark (int& argc, char** argv, const char* name)
{
    XInitThreads();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    benchmark::Initialize (&argc, argv);

    if (std::getenv ("DISPLAY") != nullptr)
        return true;
    std::fprintf (stderr, "%s needs an X display with OpenGL (e.g. Xvfb); nothing measured.\n", name);
    return false;
}
