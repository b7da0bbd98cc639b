#include "dsp/analysis/MicrophoneCorrection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Zo::Lor::TK::MicrophoneCorrection
{

namespace
{
    using Response = std::vector<float>;

    // The condenser capsules need only a few taps of high-frequency correction;
    // the last tap of each sets the DC gain to exactly 1.
    Response shortCorrection (std::initializer_list<double> taps, double dcGain)
    {
        Response r (static_cast<std::size_t> (responseLength), 0.0f);
        double sum = 0.0;
        std::size_t i = 0;
        for (double t : taps)
        {
            r[i++] = static_cast<float> (t);
            sum += t;
        }
        r[i] = static_cast<float> (dcGain - sum);
        return r;
    }

    // The MEMS capsule rolls off at low frequencies: a quadratically decaying
    // tail over 255 samples lifts the DC gain to 3.494 after the three head taps.
    Response memsCorrection()
    {
        constexpr double head[] = { 0.56234, 0.34442, 0.07069 };
        constexpr double dcGain = 3.494;
        constexpr int tailLength = 255;

        double shape = 0.0;
        for (int m = 0; m < tailLength; ++m)
            shape += std::pow (1.0 - m / static_cast<double> (tailLength), 2.0);
        const double tailSum = dcGain - (head[0] + head[1] + head[2]);
        const double scale = tailSum / shape;

        Response r (static_cast<std::size_t> (responseLength), 0.0f);
        for (int i = 0; i < 3; ++i)
            r[static_cast<std::size_t> (i)] = static_cast<float> (head[i]);
        for (int m = 0; m < tailLength; ++m)
            r[static_cast<std::size_t> (3 + m)] = static_cast<float> (scale * std::pow (1.0 - m / static_cast<double> (tailLength), 2.0));
        return r;
    }

    const std::array<Response, 3>& responses()
    {
        static const std::array<Response, 3> all {
            shortCorrection ({ 2.24598, -2.01974, 1.23469, -0.62, 0.21 }, 1.0),
            shortCorrection ({ 2.51897, -2.66313, 2.00788, -1.32, 0.71, -0.36, 0.15, -0.05 }, 1.0),
            memsCorrection()
        };
        return all;
    }

    // Monotone cubic (Fritsch-Carlson) through the anchor rows, over the grid
    // index (that is, over log frequency): smooth, and never overshooting
    // between two rows.
    std::vector<double> monotoneCubic (const std::vector<double>& xs, const std::vector<double>& ys, int first, int last)
    {
        const std::size_t n = xs.size();
        std::vector<double> slope (n - 1), tangent (n);
        for (std::size_t i = 0; i + 1 < n; ++i)
            slope[i] = (ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]);
        tangent[0] = slope[0];
        tangent[n - 1] = slope[n - 2];
        // Harmonic-mean tangents, flat at a turning point: each piece stays monotone.
        for (std::size_t i = 1; i + 1 < n; ++i)
            tangent[i] = slope[i - 1] * slope[i] <= 0.0 ? 0.0 : 2.0 / (1.0 / slope[i - 1] + 1.0 / slope[i]);

        std::vector<double> out;
        for (int k = first; k <= last; ++k)
        {
            const double x = k;
            std::size_t i = 0;
            while (i + 2 < n && x > xs[i + 1])
                ++i;
            const double h = xs[i + 1] - xs[i];
            const double t = (x - xs[i]) / h;
            const double t2 = t * t, t3 = t2 * t;
            out.push_back ((2 * t3 - 3 * t2 + 1) * ys[i] + (t3 - 2 * t2 + t) * h * tangent[i]
                           + (-2 * t3 + 3 * t2) * ys[i + 1] + (t3 - t2) * h * tangent[i + 1]);
        }
        return out;
    }

    std::vector<CurvePoint> generateCurve()
    {
        // Grid index k (frequency 20 * 2^(k / 96) Hz), level dB, second value.
        const std::vector<double> rows = { 598, 621, 669, 741, 837, 861, 957, 981 };
        const std::vector<double> levels = { -0.16, -0.237, -0.343, -0.149, -0.709, -0.879, -1.813, -2.723 };
        const std::vector<double> seconds = { -1.068, -1.096, -0.742, -1.098, -2.861, -1.288, -1.233, 2.299 };
        constexpr int firstIndex = 598, lastIndex = 981;

        const auto levelColumn = monotoneCubic (rows, levels, firstIndex, lastIndex);
        const auto secondColumn = monotoneCubic (rows, seconds, firstIndex, lastIndex);

        std::vector<CurvePoint> curve (static_cast<std::size_t> (curvePoints));
        for (int k = firstIndex; k <= lastIndex; ++k)
        {
            const auto i = static_cast<std::size_t> (k - firstIndex);
            curve[i + 1] = { static_cast<float> (20.0 * std::pow (2.0, k / 96.0)),
                             static_cast<float> (levelColumn[i]),
                             static_cast<float> (secondColumn[i]) };
        }
        curve[0] = { 0.0f, curve[1].level, curve[1].second };
        return curve;
    }
} // namespace

std::span<const float> getResponse (MicType type)
{
    const auto index = static_cast<int32_t> (type);
    if (index < 0 || index > 2)
        return {};
    return responses()[static_cast<std::size_t> (index)];
}

std::span<const CurvePoint> getCurve()
{
    static const std::vector<CurvePoint> curve = generateCurve();
    return curve;
}

} // namespace Zo::Lor::TK::MicrophoneCorrection
