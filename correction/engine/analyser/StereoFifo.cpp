/*
 * Passes stereo samples from one thread to another through a ring indexed by two atomic positions.
 * write advances only the write position and skip only the read position, so neither side needs a
 * lock. Each side stores its own position with release after finishing its copies and loads the
 * other's with acquire. read is a peek followed by a skip, and both channels share the same
 * positions.
 */
#include "correction/engine/analyser/StereoFifo.h"

#include <algorithm>
#include <cstring>

namespace Zo::Products::Qel3::Correction::Engine
{

void StereoFifo::setCapacity (int32_t newCapacity)
{
    capacity = std::max (newCapacity, 0);
    leftBuffer.allocate (capacity);
    rightBuffer.allocate (capacity);
    readPosition.store (0, std::memory_order_relaxed);
    writePosition.store (0, std::memory_order_relaxed);
}

int32_t StereoFifo::getFreeSpace() const noexcept
{
    if (capacity == 0)
        return 0;
    const auto r = readPosition.load (std::memory_order_acquire);
    const auto w = writePosition.load (std::memory_order_relaxed);
    // One slot stays empty so that equal positions can only mean an empty ring. With capacity 8,
    // read position 2 and write position 5, this gives 4 free while getNumReady gives 3, together
    // 7. Adding the capacity keeps the dividend from going negative.
    return (r - w - 1 + capacity) % capacity;
}

int32_t StereoFifo::getNumReady() const noexcept
{
    if (capacity == 0)
        return 0;
    const auto w = writePosition.load (std::memory_order_acquire);
    const auto r = readPosition.load (std::memory_order_relaxed);
    return (w - r + capacity) % capacity;
}

int32_t StereoFifo::write (int32_t count, const float* left, const float* right) noexcept
{
    const int32_t n = std::min (std::max (count, 0), getFreeSpace());
    if (n == 0)
        return 0;

    const auto w = writePosition.load (std::memory_order_relaxed);
    // A block that crosses the end is split: with capacity 8, position 6 and 4 samples, 2 go to
    // the end and 2 to the start, and the write position becomes 2.
    const int32_t first = std::min (n, capacity - w);
    const int32_t second = n - first;
    const auto bytesFirst = static_cast<std::size_t> (first) * sizeof (float);
    const auto bytesSecond = static_cast<std::size_t> (second) * sizeof (float);

    std::memcpy (leftBuffer.data() + w, left, bytesFirst);
    std::memcpy (rightBuffer.data() + w, right, bytesFirst);
    if (second > 0)
    {
        std::memcpy (leftBuffer.data(), left + first, bytesSecond);
        std::memcpy (rightBuffer.data(), right + first, bytesSecond);
    }
    // Stored after the copies, so a consumer that sees the new position also sees the samples
    // behind it.
    writePosition.store ((w + n) % capacity, std::memory_order_release);
    return n;
}

void StereoFifo::copyOut (int32_t start, int32_t count, float* left, float* right) const noexcept
{
    const int32_t first = std::min (count, capacity - start);
    const int32_t second = count - first;
    const auto bytesFirst = static_cast<std::size_t> (first) * sizeof (float);
    const auto bytesSecond = static_cast<std::size_t> (second) * sizeof (float);

    if (left != nullptr)
    {
        std::memcpy (left, leftBuffer.data() + start, bytesFirst);
        if (second > 0)
            std::memcpy (left + first, leftBuffer.data(), bytesSecond);
    }
    if (right != nullptr)
    {
        std::memcpy (right, rightBuffer.data() + start, bytesFirst);
        if (second > 0)
            std::memcpy (right + first, rightBuffer.data(), bytesSecond);
    }
}

int32_t StereoFifo::peek (int32_t maximum, float* left, float* right) const noexcept
{
    const int32_t n = std::min (std::max (maximum, 0), getNumReady());
    if (n > 0)
        copyOut (readPosition.load (std::memory_order_relaxed), n, left, right);
    return n;
}

int32_t StereoFifo::read (int32_t maximum, float* left, float* right) noexcept
{
    const int32_t n = peek (maximum, left, right);
    // The slots are given back only after they have been copied out, or the producer could
    // overwrite them during the copy. The producer can only add samples meanwhile, so skip
    // releases exactly n.
    skip (n);
    return n;
}

void StereoFifo::skip (int32_t count) noexcept
{
    const int32_t n = std::min (std::max (count, 0), getNumReady());
    if (n == 0)
        return;
    const auto r = readPosition.load (std::memory_order_relaxed);
    readPosition.store ((r + n) % capacity, std::memory_order_release);
}

void StereoFifo::discard() noexcept
{
    skip (getNumReady());
}

} // namespace Zo::Products::Qel3::Correction::Engine
