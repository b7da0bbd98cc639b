/*
 * Checks Butterworth low-pass cascades by playing sines through them and measuring what comes out.
 * The settled peak is compared with unity far below the cut-off, with half power at the cut-off
 * and with a ceiling above it.
 */
#include "dsp/resampling/IirCascade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Zo::Lor::TK;

namespace
{
// Steady-state amplitude of a sine through the cascade.
double sineGain (IirCascade& cascade, double frequency, double rate)
{
    cascade.reset();
    const int total = 20000;
    std::vector<float> x (total);
    for (int n = 0; n < total; ++n)
        x[static_cast<std::size_t> (n)] = static_cast<float> (std::sin (2.0 * M_PI * frequency / rate * n));
    cascade.process (x.data(), x.data(), total); // in place
    double peak = 0.0;
    // The first 10000 samples are left out so that the start-up transient cannot pass for the
    // steady peak.
    for (int n = total / 2; n < total; ++n)
        peak = std::max (peak, static_cast<double> (std::abs (x[static_cast<std::size_t> (n)])));
    return peak;
}
} // namespace

TEST (IirCascade, ButterworthLowpassOfEveryOrderTheOversamplerUses)
{
    struct Case
    {
        int order;
        float cutoff, rate;
        int sections;
    };
    const Case cases[] = {
        { 1, 10000.0f, 48000.0f, 1 },
        { 2, 23000.0f, 88200.0f, 1 },
        { 3, 5000.0f, 48000.0f, 2 },
        { 4, 22000.0f, 176400.0f, 2 },
        { 6, 22000.0f, 352800.0f, 3 },
        { 20, 22030.0f, 705600.0f, 10 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.order);
        IirCascade cascade;
        cascade.designButterworthLowpass (c.order, c.cutoff, c.rate);
        EXPECT_EQ (cascade.getNumSections(), c.sections);

        // About 0.7071, the half-power amplitude a Butterworth filter has at its cut-off whatever
        // its order. The probe above the cut-off stays below Nyquist: the second case uses 0.45 *
        // 88200 = 39690 Hz instead of 92000.
        const double minus3dB = std::pow (10.0, -3.0103 / 20.0);
        EXPECT_NEAR (sineGain (cascade, c.cutoff * 0.01, c.rate), 1.0, 1e-3);
        EXPECT_NEAR (sineGain (cascade, c.cutoff, c.rate), minus3dB, 5e-3);
        // Butterworth: -3 N dB per octave well above the cut-off.
        EXPECT_LT (sineGain (cascade, std::min (4.0 * c.cutoff, 0.45 * c.rate), c.rate), std::pow (0.5, c.order) * 1.5);
    }
}
