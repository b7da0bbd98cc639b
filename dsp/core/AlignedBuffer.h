#pragma once

#include <cstdint>

namespace Zo::Lor::TK
{

/** Float storage with 32-byte alignment and its length.

    Allocation and freeing happen during preparation, never on the audio
    thread; reading and writing the samples is real-time safe.
    Allocating replaces (and zeroes) what was held; freeing leaves a null
    pointer and a length of 0.
*/
class AlignedBuffer
{
public:
    static constexpr std::size_t alignment = 32;

    AlignedBuffer() = default;
    explicit AlignedBuffer (int32_t numFloats) { allocate (numFloats); }
    ~AlignedBuffer() { free(); }

    AlignedBuffer (AlignedBuffer&& other) noexcept;
    AlignedBuffer& operator= (AlignedBuffer&& other) noexcept;
    AlignedBuffer (const AlignedBuffer&) = delete;
    AlignedBuffer& operator= (const AlignedBuffer&) = delete;

    /** Replaces the storage with numFloats zeroed floats (none for numFloats <= 0). */
    void allocate (int32_t numFloats);
    void free() noexcept;
    void clear() noexcept;

    float* data() noexcept { return samples; }
    const float* data() const noexcept { return samples; }
    int32_t size() const noexcept { return length; }
    float& operator[] (int32_t i) noexcept { return samples[i]; }
    const float& operator[] (int32_t i) const noexcept { return samples[i]; }

private:
    float* samples = nullptr;
    int32_t length = 0;
};

} // namespace Zo::Lor::TK
