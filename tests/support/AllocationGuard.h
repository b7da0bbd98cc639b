#pragma once

#include <cstdint>

namespace Zo::Testing
{

/** Counts heap allocations made by this thread while armed: operator new in
    all its forms and malloc, calloc, realloc and aligned allocation.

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

private:
    int64_t startCount;
    bool wasArmed;
};

} // namespace Zo::Testing
