#pragma once

#include "dsp/core/AlignedBuffer.h"

#include <cstdint>
#include <vector>

namespace Zo::Lor::TK
{

/** The maximum of the last N samples (never below 0).

    Samples are grouped in records of at most 256 samples (or one push's
    remainder) that carry their own maximum, so a push costs the pushed
    samples, a rescan of at most one partly dropped record and a pass over
    the live records; the whole window is never rescanned.

    Threads: setLength allocates and belongs to preparation; push, reset,
    clearState and getMax allocate nothing and are real-time safe.
*/
class SlidingMax
{
public:
    static constexpr int32_t recordSamples = 256;

    SlidingMax() = default;
    ~SlidingMax() = default;
    SlidingMax (const SlidingMax&) = delete;
    SlidingMax& operator= (const SlidingMax&) = delete;

    /** Frees and reallocates the storage for a window of n samples (n < 1 leaves
        none: pushes are then ignored) and clears everything. */
    void setLength (int32_t n);
    /** Clears samples, records, positions, fill and maximum; keeps the storage. */
    void reset() noexcept;
    /** Clears the flag, positions, fill, records and maximum without touching storage. */
    void clearState() noexcept;

    void enable (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    bool isEnabled() const noexcept { return enabled; }

    void push (const float* samples, int32_t numSamples) noexcept;
    float getMax() const noexcept { return currentMax; }
    int32_t getLength() const noexcept { return length; }

private:
    struct Record
    {
        int32_t count = 0;
        int32_t first = 0;
        float maximum = 0.0f;
    };

    float maxOfRing (int32_t first, int32_t count) const noexcept;
    Record& newestRecord() noexcept { return records[static_cast<std::size_t> ((tail + capacity - 1) % capacity)]; }

    bool enabled = false;
    int32_t length = 0;
    int32_t capacity = 0;
    int32_t readPosition = 0;
    int32_t writePosition = 0;
    int32_t fill = 0;
    AlignedBuffer ring;
    int32_t head = 0;
    int32_t tail = 0;
    int32_t liveRecords = 0;
    std::vector<Record> records;
    float currentMax = 0.0f;
};

} // namespace Zo::Lor::TK
