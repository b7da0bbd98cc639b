/*
 * Designs a low-pass as up to 20 sections and runs blocks through them in series. The design turns
 * the order into coefficients for each section and sets how many are in use; process follows that
 * count, and before the first design it passes the input through unchanged.
 */
#include "dsp/resampling/IirCascade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Zo::Lor::TK
{

void IirCascade::designButterworthLowpass (int32_t order, float cutoff, float rate, float q) noexcept
{
    const int32_t n = std::clamp (order, 0, 2 * capacity - 1);
    sectionsInUse = n / 2 + n % 2;
    int32_t next = 0;

    if (n % 2 == 1)
    {
        const double k = std::tan (M_PI * cutoff / rate);
        const auto b = static_cast<float> (k / (1.0 + k));
        sections[static_cast<std::size_t> (next++)].setCoefficients (b, b, 0.0f, static_cast<float> ((k - 1.0) / (k + 1.0)), 0.0f);
    }

    const double w0 = 2.0 * M_PI * cutoff / rate;
    const double cosW0 = std::cos (w0);
    for (int32_t i = 1; i <= n / 2; ++i)
    {
        // Pole-pair angle, with cos (theta) equal to 1 / (2Q). Order 4 gives pi/8 and 3pi/8, so
        // dampings of 0.924 and 0.383; order 3 gives pi/3 and 0.5 beside its first-order section.
        // The angle grows with i, so the last section is the least damped, and q = 0.2 halves its
        // damping again.
        const double theta = n % 2 == 0 ? (2 * i - 1) * M_PI / (2.0 * n) : i * M_PI / n;
        double damping = std::cos (theta);
        if (i == n / 2)
            damping /= std::pow (2.0, 5.0 * q);
        const double alpha = std::sin (w0) * damping;
        const double b0 = (1.0 - cosW0) / (2.0 * (1.0 + alpha));
        sections[static_cast<std::size_t> (next++)].setCoefficients (
            static_cast<float> (b0), static_cast<float> (2.0 * b0), static_cast<float> (b0),
            static_cast<float> (-2.0 * cosW0 / (1.0 + alpha)), static_cast<float> ((1.0 - alpha) / (1.0 + alpha)));
    }
    reset();
}

void IirCascade::process (const float* in, float* out, int32_t n) noexcept
{
    if (n <= 0)
        return;
    if (sectionsInUse == 0)
    {
        if (in != out)
            std::memmove (out, in, static_cast<std::size_t> (n) * sizeof (float));
        return;
    }
    // Sections are independent linear filters: running the block through one
    // after the other equals running every sample through all of them.
    sections[0].process (in, out, n);
    for (int32_t s = 1; s < sectionsInUse; ++s)
        sections[static_cast<std::size_t> (s)].process (out, out, n);
}

void IirCascade::reset() noexcept
{
    for (auto& section : sections)
        section.reset();
}

} // namespace Zo::Lor::TK
