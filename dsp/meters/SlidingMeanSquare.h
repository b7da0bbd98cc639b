#pragma once

#include <cstdint>
#include <vector>

namespace Zo::Lor::TK
{

/** The mean square of the last N samples, in exact integer arithmetic.

    Each square is clamped to full scale (1.0) and quantised to 32 bits; the
    window total is a 64-bit integer, so adding and subtracting never drifts
    however long the meter runs.

    Threads: setLength and release allocate or free and belong to preparation;
    push, reset and the getters allocate nothing and are real-time safe.
*/
class SlidingMeanSquare
{
public:
    SlidingMeanSquare() = default;
    ~SlidingMeanSquare() = default;
    SlidingMeanSquare (const SlidingMeanSquare&) = delete;
    SlidingMeanSquare& operator= (const SlidingMeanSquare&) = delete;

    /** Reallocates a zeroed window of n samples (n < 1 leaves none: pushes are
        then ignored) and clears positions, fill, total and mean. */
    void setLength (int32_t n);
    /** As setLength without reallocating. */
    void reset() noexcept;
    /** Clears the flag, frees the window and clears everything else. */
    void release();

    void enable (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    bool isEnabled() const noexcept { return enabled; }

    void push (const float* samples, int32_t numSamples) noexcept;
    float getMeanSquare() const noexcept { return static_cast<float> (meanSquare); }
    float getRms() const noexcept;
    int32_t getLength() const noexcept { return length; }

private:
    static constexpr double fullScale = 4294967295.0;

    bool enabled = false;
    int32_t length = 0;
    int32_t readPosition = 0;
    int32_t writePosition = 0;
    int32_t fill = 0;
    std::vector<uint32_t> ring;
    uint64_t total = 0;
    double meanSquare = 0.0;
};

} // namespace Zo::Lor::TK
