/*
 * Keeps recent samples in a ring and, beside it, a circular queue of records, each covering one
 * contiguous run of samples. A push drops expired samples from the head of the queue, writes the
 * new ones, extends the newest record or appends another, then takes the largest record maximum.
 * The counts of the live records add up to fill. Pushes have no effect until setLength has given
 * the window a size.
 */
#include "dsp/meters/SlidingMax.h"

#include <algorithm>

namespace Zo::Lor::TK
{

void SlidingMax::setLength (int32_t n)
{
    length = std::max (n, 0);
    // Each live record covers at least one sample, so no more than length are live; the extra slot
    // also keeps the modulo valid when length is 0.
    capacity = length + 1;
    ring.allocate (length);
    records.assign (static_cast<std::size_t> (capacity), Record {});
    reset();
}

void SlidingMax::reset() noexcept
{
    ring.clear();
    std::fill (records.begin(), records.end(), Record {});
    readPosition = writePosition = fill = 0;
    head = tail = liveRecords = 0;
    currentMax = 0.0f;
}

void SlidingMax::clearState() noexcept
{
    // Stale samples and records are harmless: with liveRecords at 0, the next push writes a fresh
    // record and its samples before anything reads them. Unlike reset, this also switches the flag
    // off.
    enabled = false;
    readPosition = writePosition = fill = 0;
    head = tail = liveRecords = 0;
    currentMax = 0.0f;
}

float SlidingMax::maxOfRing (int32_t first, int32_t count) const noexcept
{
    float m = 0.0f;
    for (int32_t i = 0, pos = first; i < count; ++i)
    {
        m = std::max (m, ring[pos]);
        if (++pos == length)
            pos = 0;
    }
    return m;
}

void SlidingMax::push (const float* samples, int32_t numSamples) noexcept
{
    if (length <= 0 || numSamples <= 0)
        return;

    // Make room: drop the oldest samples, whole records first.
    const int32_t excess = fill + numSamples - length;
    if (excess > 0 && fill > 0)
    {
        // With a full window and head records of 256, a push of 300 removes the first record whole
        // and cuts the next by 44 to 212 samples, whose maximum must be rescanned because the old
        // one may have left.
        int32_t toDrop = std::min (excess, fill);
        readPosition = (readPosition + toDrop) % length;
        fill -= toDrop;
        while (toDrop > 0 && liveRecords > 0)
        {
            auto& record = records[static_cast<std::size_t> (head)];
            if (record.count <= toDrop)
            {
                toDrop -= record.count;
                record = Record {};
                head = (head + 1) % capacity;
                --liveRecords;
            }
            else
            {
                record.first = (record.first + toDrop) % length;
                record.count -= toDrop;
                record.maximum = maxOfRing (record.first, record.count);
                toDrop = 0;
            }
        }
    }

    // Only the last N samples of a long push can stay in the window.
    const int32_t count = std::min (numSamples, length);
    const float* newest = samples + (numSamples - count);
    const int32_t firstPosition = writePosition;
    for (int32_t i = 0; i < count; ++i)
    {
        ring[writePosition] = newest[i];
        if (++writePosition == length)
            writePosition = 0;
    }
    fill += count;

    int32_t joined = 0;
    if (liveRecords > 0)
    {
        auto& record = newestRecord();
        if (record.count < recordSamples)
        {
            // The new samples follow the newest record's run in the ring, so it can simply grow:
            // at 200 samples, a push of 100 adds 56 to it and leaves 44 for a new record.
            joined = std::min (recordSamples - record.count, count);
            for (int32_t i = 0; i < joined; ++i)
                record.maximum = std::max (record.maximum, newest[i]);
            record.count += joined;
        }
    }
    if (joined < count)
    {
        Record record;
        record.count = count - joined;
        record.first = (firstPosition + joined) % length;
        for (int32_t i = joined; i < count; ++i)
            record.maximum = std::max (record.maximum, newest[i]);
        records[static_cast<std::size_t> (tail)] = record;
        tail = (tail + 1) % capacity;
        ++liveRecords;
    }

    float m = 0.0f;
    for (int32_t i = 0, r = head; i < liveRecords; ++i, r = (r + 1) % capacity)
        m = std::max (m, records[static_cast<std::size_t> (r)].maximum);
    currentMax = m;
}

} // namespace Zo::Lor::TK
