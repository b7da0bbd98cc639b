#pragma once

#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
    #include <xmmintrin.h>
    #define ZO_PIM_DENORMALS_MXCSR 1
#endif

namespace Zo::Pim
{

/** Sets flush-to-zero and denormals-are-zero for the calling thread while it
    lives and puts the previous floating-point mode back when it goes.
    Real-time safe; affects the calling thread only. Hold one for the whole
    of every real-time processing call. */
class DenormalsGuard
{
public:
#if ZO_PIM_DENORMALS_MXCSR
    static constexpr uint32_t flushBits = 0x8040; // FTZ (bit 15) | DAZ (bit 6)

    DenormalsGuard() noexcept : saved (_mm_getcsr()) { _mm_setcsr (saved | flushBits); }
    ~DenormalsGuard() { _mm_setcsr (saved); }
#elif defined(__aarch64__)
    static constexpr uint64_t flushBits = uint64_t { 1 } << 24; // FPCR.FZ

    DenormalsGuard() noexcept
    {
        asm volatile("mrs %0, fpcr"
                     : "=r"(saved));
        const uint64_t flushed = saved | flushBits;
        asm volatile("msr fpcr, %0"
                     :
                     : "r"(flushed));
    }
    ~DenormalsGuard() { asm volatile("msr fpcr, %0"
                                     :
                                     : "r"(saved)); }
#else
    DenormalsGuard() noexcept = default;
#endif

    DenormalsGuard (const DenormalsGuard&) = delete;
    DenormalsGuard& operator= (const DenormalsGuard&) = delete;

private:
#if ZO_PIM_DENORMALS_MXCSR
    uint32_t saved;
#elif defined(__aarch64__)
    uint64_t saved;
#endif
};

} // namespace Zo::Pim
