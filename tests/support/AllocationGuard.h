#pragma once

#include <cstddef>
#include <cstdint>

namespace Zo::Testing
{

/** Counts heap allocations made by this thread while armed: operator new in
    all its forms and malloc, calloc, realloc, memalign, aligned_alloc,
    posix_memalign, valloc and pvalloc; and remembers the largest request.

    Linking the test support library replaces the global allocation functions
    for the whole test executable; unarmed, they only forward. Use it around
    calls that must be real-time safe:

        AllocationGuard guard;
        convolver.process (in, out, n);
        EXPECT_EQ (guard.count(), 0);
*/
class AllocationGuard
{
public:
    AllocationGuard() noexcept;
    ~AllocationGuard();
    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;

    int64_t count() const noexcept;
    /** The largest single request in bytes since this guard was armed. */
    std::size_t largest() const noexcept;

private:
    int64_t startCount;
    std::size_t startLargest;
    bool wasArmed;
};

} // namespace Zo::Testing
