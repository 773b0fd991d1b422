// Linked into every test program that draws with OpenGL under ThreadSanitizer.
#if defined(__SANITIZE_THREAD__)
// Mesa's software rasteriser and its LLVM are not instrumented: ThreadSanitizer cannot see their own
// synchronisation, and reports races and lock cycles inside them. JUCE stores its global GL function
// pointers again, with the same values, each time a context starts on the render thread, while the
// message thread may read them to shut another context down.
extern "C" __attribute__ ((visibility ("default"))) const char* __tsan_default_suppressions()
{
    return "called_from_lib:libgcc_s.so.1\n"
           "called_from_lib:libLLVM-15.so.1\n"
           "race:swrast_dri.so\n"
           "deadlock:swrast_dri.so\n"
           "deadlock:libLLVM-15.so.1\n"
           "deadlock:libgcc_s.so.1\n"
           "mutex:swrast_dri.so\n"
           "race:juce::gl::loadFunctions\n";
}
#endif
