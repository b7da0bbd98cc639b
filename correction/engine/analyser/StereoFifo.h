#pragma once

#include "dsp/core/AlignedBuffer.h"

#include <atomic>
#include <cstdint>

namespace Zo::Products::Qel3::Correction::Engine
{

/** A single-producer single-consumer ring of two float channels.

    It holds at most capacity - 1 samples per channel. The producer calls
    write and getFreeSpace; the consumer calls read, peek, skip, discard and
    getNumReady. Both sides are lock-free and allocation-free, so either may
    be the audio thread. setCapacity allocates and must not overlap with
    either side.
*/
class StereoFifo
{
public:
    explicit StereoFifo (int32_t capacity = 0) { setCapacity (capacity); }
    StereoFifo (const StereoFifo&) = delete;
    StereoFifo& operator= (const StereoFifo&) = delete;

    /** Replaces both channel buffers with empty ones of the new capacity. */
    void setCapacity (int32_t newCapacity);
    int32_t getCapacity() const noexcept { return capacity; }

    int32_t getFreeSpace() const noexcept;
    int32_t getNumReady() const noexcept;

    /** Copies min (count, free space) samples of both channels and publishes
        them; returns how many were taken. The rest of the block is dropped. */
    int32_t write (int32_t count, const float* left, const float* right) noexcept;

    /** Copies min (maximum, ready) samples into the outputs and releases them;
        a null output skips that channel. Returns the number copied. */
    int32_t read (int32_t maximum, float* left, float* right) noexcept;

    /** As read, but leaves the samples waiting. */
    int32_t peek (int32_t maximum, float* left, float* right) const noexcept;

    /** Releases min (count, ready) samples unread. */
    void skip (int32_t count) noexcept;

    /** Releases everything waiting. */
    void discard() noexcept;

private:
    void copyOut (int32_t start, int32_t count, float* left, float* right) const noexcept;

    int32_t capacity = 0;
    std::atomic<int32_t> readPosition { 0 };
    std::atomic<int32_t> writePosition { 0 };
    Lor::TK::AlignedBuffer leftBuffer, rightBuffer;
};

} // namespace Zo::Products::Qel3::Correction::Engine
