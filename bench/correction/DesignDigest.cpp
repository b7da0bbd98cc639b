// Prints one digest of the bits of 2000 filter designs (filters, predicted
// responses, latency, trim and target curve) across rates, target points,
// ranges, channel modes, devices, smoothings, phases and lengths, through one
// design object kept from request to request as the calculator keeps it,
// each request beside the one before changing one setting or a few. A change
// meant to leave every design as it was must leave the digest as it was:
// build this program before and after it and compare the two lines (with
// --each, one line per design tells the first that differs). Also counts
// the designs in which the kept object and a new one differ, which must be 0.
#include "correction/engine/design/CorrectionDesign.h"
#include "tests/support/RoomSpectrum.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

using namespace Zo::Products::Qel3::Correction::Engine;

namespace
{
constexpr int N = 32768;

// FNV-1a over the bits of the floats.
std::uint64_t digestOf (std::uint64_t digest, const float* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, values + i, sizeof bits);
        digest ^= bits;
        digest *= 1099511628211ull;
    }
    return digest;
}

struct Output
{
    std::vector<float> left = std::vector<float> (16384), right = std::vector<float> (16384);
    std::vector<float> afterL = std::vector<float> (N / 2), afterR = std::vector<float> (N / 2);
    float latency = 0.0f, trim = 0.0f;
    std::vector<float> target;
    int length = 0;
    bool operator== (const Output&) const = default;
};
} // namespace

int main (int argc, char** argv)
{
    const bool each = argc > 1 && std::strcmp (argv[1], "--each") == 0;
    const auto left = Zo::Testing::roomSpectrum (1), right = Zo::Testing::roomSpectrum (2), otherLeft = Zo::Testing::roomSpectrum (3);
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    using Points = std::vector<std::pair<float, float>>;
    const Points pointSets[] = {
        { { 41.0f, 2.0f }, { 140.0f, 0.0f }, { 501.0f, -1.0f }, { 1600.0f, 0.0f }, { 5100.0f, 1.0f }, { 16000.0f, -3.0f } },
        { { 41.0f, 2.0f }, { 140.0f, 0.0f }, { 501.0f, -1.0f }, { 1600.0f, 0.0f }, { 5100.0f, 1.0f }, { 16000.0f, -2.5f } },
        { { 41.0f, 2.0f }, { 140.0f, 3.0f }, { 501.0f, -1.0f }, { 1600.0f, -120.0f }, { 5100.0f, 1.0f }, { 16000.0f, -2.5f } },
        { { 20.0f, 0.0f }, { 63.0f, 0.0f }, { 200.0f, 0.0f }, { 632.0f, 0.0f }, { 2000.0f, 0.0f }, { 20000.0f, 0.0f } },
        { { 5000.0f, -6.0f }, { 80.0f, 4.0f }, { 80.0f, -2.0f }, { 12000.0f, -200.0f }, { 300.0f, 1.5f }, { 1000.0f, 0.5f } },
    };
    const char* smoothings[] = { "Min", "Med", "Max" };
    const char* phases[] = { "Linear", "Natural" };
    const int sizes[] = { 0, 3, 5 };
    struct Range
    {
        bool combined;
        float low, high;
    };
    const Range ranges[] = { { false, 20.0f, 20000.0f }, { true, 40.0f, 14000.0f }, { false, 120.0f, 9000.0f }, { false, 200.0f, 200.0f } };
    const float deviceHz[] = { 40.0f, 200.0f, 8000.0f };
    const float deviceDb[] = { 70.0f, 76.0f, 72.0f };

    const auto run = [&] (CorrectionDesign& design, const CorrectionDesign::Settings& s, const CorrectionDesign::Measurement& m,
                          const CorrectionDesign::Device& device, Output& out) {
        if (! design.prepare (s, m, device) || ! design.designFilters (out.left.data(), out.right.data(), out.latency)
            || ! design.predictResponse (out.afterL.data(), out.afterR.data()))
        {
            std::printf ("a design failed\n");
            std::exit (1);
        }
        out.trim = design.getMaxAllowableTrim();
        out.target = design.getTargetCurve();
        out.length = design.getIRLength();
    };

    CorrectionDesign kept;
    int count = 0, differing = 0;
    std::uint64_t all = 14695981039346656037ull;
    for (double rate : rates)
        for (const auto& points : pointSets)
            for (const auto& range : ranges)
                for (bool device : { false, true })
                    for (const char* smoothing : smoothings)
                        for (const char* phase : phases)
                            for (int size : sizes)
                            {
                                if (device && (size != 3 || std::strcmp (smoothing, "Med") != 0))
                                    continue;
                                CorrectionDesign::Settings s;
                                s.smoothingType = smoothing;
                                s.phaseType = phase;
                                s.irSizeLinear = s.irSizeNatural = size;
                                s.combinedLR = range.combined;
                                s.lowRange = range.low;
                                s.highRange = range.high;
                                s.targetPoints = points;
                                // Every other design moves the first point up: the points' gains alone change.
                                if (count % 2 == 1)
                                    s.targetPoints[0].second += 0.5f;
                                CorrectionDesign::Device d;
                                if (device)
                                    d = { deviceHz, deviceDb, 3, 74.0f, 0.8f };
                                // Every third design of the flat points measures another left channel.
                                const bool otherRoom = count % 3 == 2 && &points == &pointSets[3];
                                const CorrectionDesign::Measurement m { otherRoom ? otherLeft.data() : left.data(), right.data(), N, 2, rate };

                                Output fromKept;
                                run (kept, s, m, d, fromKept);
                                auto digest = 14695981039346656037ull;
                                const auto length = static_cast<std::size_t> (fromKept.length);
                                digest = digestOf (digest, fromKept.left.data(), length);
                                digest = digestOf (digest, fromKept.right.data(), length);
                                digest = digestOf (digest, fromKept.afterL.data(), fromKept.afterL.size());
                                digest = digestOf (digest, fromKept.afterR.data(), fromKept.afterR.size());
                                digest = digestOf (digest, &fromKept.latency, 1);
                                digest = digestOf (digest, &fromKept.trim, 1);
                                digest = digestOf (digest, fromKept.target.data(), fromKept.target.size());
                                if (each)
                                    std::printf ("%d %016llx\n", count, static_cast<unsigned long long> (digest));
                                all = digestOf (all, reinterpret_cast<const float*> (&digest), 2);

                                CorrectionDesign fresh;
                                Output fromNew;
                                run (fresh, s, m, d, fromNew);
                                differing += fromKept == fromNew ? 0 : 1;
                                ++count;
                            }
    std::printf ("designs %d, digest %016llx, kept and new objects differing in %d\n", count, static_cast<unsigned long long> (all), differing);
    return differing == 0 ? 0 : 1;
}
