/*
 * Owns one zero-filled, aligned heap block of floats: allocate replaces it, moves hand it over,
 * and free leaves the null pointer and zero length that mark an empty buffer.
 */
#include "dsp/core/AlignedBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace Zo::Lor::TK
{

AlignedBuffer::AlignedBuffer (AlignedBuffer&& other) noexcept
    : samples (std::exchange (other.samples, nullptr)), length (std::exchange (other.length, 0))
{
}

AlignedBuffer& AlignedBuffer::operator= (AlignedBuffer&& other) noexcept
{
    // Without this check a self-move would free the samples it is about to take.
    if (this != &other)
    {
        free();
        samples = std::exchange (other.samples, nullptr);
        length = std::exchange (other.length, 0);
    }
    return *this;
}

void AlignedBuffer::allocate (int32_t numFloats)
{
    // Freed first, so that a throw below leaves an empty buffer rather than a stale one.
    free();
    if (numFloats <= 0)
        return;

    // aligned_alloc wants a size that is a multiple of the alignment.
    const auto bytes = (static_cast<std::size_t> (numFloats) * sizeof (float) + alignment - 1) / alignment * alignment;
    // Five floats, for example, are 20 bytes and round up to 32.
    samples = static_cast<float*> (std::aligned_alloc (alignment, bytes));
    if (samples == nullptr)
        throw std::bad_alloc();
    std::memset (samples, 0, bytes);
    length = numFloats;
}

void AlignedBuffer::free() noexcept
{
    std::free (samples);
    samples = nullptr;
    length = 0;
}

void AlignedBuffer::clear() noexcept
{
    // memset must not be given a null pointer, even for zero bytes.
    if (samples != nullptr)
        std::memset (samples, 0, static_cast<std::size_t> (length) * sizeof (float));
}

} // namespace Zo::Lor::TK
