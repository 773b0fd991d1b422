#pragma once

namespace cmn::platform
{

/** True when the processor runs AVX (256-bit vector) instructions; asked once. Code built for it
    is chosen with this at run time rather than by an ifunc, which the sanitizers' runtimes cannot
    resolve before they start. */
inline bool cpuHasAvx() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool hasAvx = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }();
    return hasAvx;
#else
    return false;
#endif
}

} // namespace cmn::platform
