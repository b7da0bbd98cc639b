#pragma once

#include "dsp/filters/FilterSections.h"

#include <array>
#include <cstdint>

namespace Zo::Lor::TK
{

/** A chain of second-order sections (a first-order one first for odd orders)
    designed as a Butterworth low-pass; transposed direct form II, float
    coefficients. Designing and processing allocate nothing; process and reset
    are real-time safe. */
class IirCascade
{
public:
    static constexpr int32_t capacity = 20;

    /** Order N (1 .. 2 * capacity - 1), cut-off and design rate in Hz. q
        narrows the last section by 2^(5q) (0: plain Butterworth). Orders
        beyond the capacity are clamped. The state is cleared. */
    void designButterworthLowpass (int32_t order, float cutoff, float rate, float q = 0.0f) noexcept;

    /** Every section in turn; in and out may be the same array. */
    void process (const float* in, float* out, int32_t n) noexcept;
    void reset() noexcept;

    int32_t getNumSections() const noexcept { return sectionsInUse; }

private:
    std::array<Biquad, capacity> sections {};
    int32_t sectionsInUse = 0;
};

} // namespace Zo::Lor::TK
