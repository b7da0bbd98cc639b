/*
 * Checks the oversampler's FIR kernels against a list of expected figures. Each kernel is first
 * checked as data: centre values, symmetry, zero padding and a sum near one. Its magnitude is then
 * swept from DC to Nyquist for pass-band ripple, the -6 dB point and stop-band level.
 */
#include "dsp/resampling/OversamplerFirTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Zo::Lor::TK;

namespace
{
struct TableFigures
{
    const char* name;
    const float* table;
    // The stored length may exceed the taps in use: first-stage 128 has 125 taps around index 62,
    // then three zeros.
    int stored, taps, centre;
    float centreValues[4];
    // Edges are fractions of the rate the kernel runs at, so 0.5 is Nyquist.
    double passEdge, minus6dB, stopEdge, stopLevelDb;
};

// Magnitude in dB of a linear-phase kernel at a fraction of its rate.
double magnitudeDb (const float* h, int taps, int centre, double f)
{
    double amplitude = 0.0;
    // Symmetry about the centre cancels the sine terms, so a cosine sum gives the whole response.
    for (int i = 0; i < taps; ++i)
        amplitude += h[i] * std::cos (2.0 * M_PI * f * (i - centre));
    return 20.0 * std::log10 (std::max (std::abs (amplitude), 1e-30));
}
} // namespace

TEST (OversamplerFirTables, MeetEveryStatedFigure)
{
    using namespace OversamplerFirTables;
    const TableFigures tables[] = {
        { "first-stage 32", firstStage32, 32, 31, 15, { 0.531811059f, 0.315100193f, -0.0310063027f, -0.0967606902f }, 0.230, 0.267, 0.4, -33.0 },
        { "first-stage 64", firstStage64, 64, 63, 31, { 0.496428341f, 0.317680568f, 0.00354823191f, -0.104227535f }, 0.228, 0.248, 0.270, -40.0 },
        { "first-stage 128", firstStage128, 128, 125, 62, { 0.497886568f, 0.317972571f, 0.00210528378f, -0.105095193f }, 0.233, 0.249, 0.273, -100.0 },
        { "second-stage 32", secondStage32, 32, 31, 15, { 0.362905383f, 0.285720706f, 0.114968456f, -0.0261333454f }, 0.127, 0.182, 0.247, -60.0 },
        { "second-stage 64", secondStage64, 64, 63, 31, { 0.179458156f, 0.169583872f, 0.142034739f, 0.102483012f }, 0.063, 0.090, 0.123, -60.0 },
        { "second-stage 128", secondStage128, 128, 127, 63, { 0.0894248709f, 0.0881867707f, 0.0845383331f, 0.0786727443f }, 0.031, 0.045, 0.0615, -60.0 },
    };

    for (const auto& t : tables)
    {
        SCOPED_TRACE (t.name);
        const float* h = t.table;

        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (h[t.centre + k], t.centreValues[k]) << k;
        // An assertion, because magnitudeDb holds only for a symmetric kernel.
        for (int k = 1; k <= t.centre; ++k)
            ASSERT_EQ (h[t.centre - k], h[t.centre + k]) << k;
        ASSERT_EQ (2 * t.centre + 1, t.taps);
        for (int i = t.taps; i < t.stored; ++i)
            EXPECT_EQ (h[i], 0.0f) << i;

        double dc = 0.0;
        for (int i = 0; i < t.taps; ++i)
            dc += h[i];
        EXPECT_NEAR (dc, 1.0, 0.005);

        const double step = 1.0 / 20000.0;
        double passMin = 0.0, passMax = -1000.0, stopMax = -1000.0, crossing = -1.0;
        // The half step of slack keeps the point at 0.5 despite accumulated rounding, and the
        // clamp below stops it from passing Nyquist.
        for (double f = 0.0; f <= 0.5 + step / 2; f += step)
        {
            const double db = magnitudeDb (h, t.taps, t.centre, std::min (f, 0.5));
            if (f <= t.passEdge)
            {
                passMin = std::min (passMin, db);
                passMax = std::max (passMax, db);
            }
            // Keeps the first grid point below -6 dB. If there is none, crossing stays at -1 and
            // the comparison fails.
            if (crossing < 0.0 && db < -6.0)
                crossing = f;
            if (f >= t.stopEdge)
                stopMax = std::max (stopMax, db);
        }
        EXPECT_GE (passMin, -0.1);
        EXPECT_LE (passMax, 0.1);
        EXPECT_NEAR (crossing, t.minus6dB, 0.0005);
        EXPECT_LE (stopMax, t.stopLevelDb);
    }
}
