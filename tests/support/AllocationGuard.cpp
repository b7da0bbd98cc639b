/*
 * Counts the heap allocations of one thread while an AllocationGuard lives on it. Allocation
 * reports reach noteAllocation either through sanitizer hooks or, in the other build, through
 * replacements of the malloc family and operator new that forward to glibc. A guard arms the
 * thread's counters, reads its results from them and puts the earlier state back when it ends.
 * Nested guards must therefore end in reverse order, on the thread that made them.
 */
#include "tests/support/AllocationGuard.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

#include <unistd.h>

namespace
{
[[maybe_unused]] std::size_t pageSize() noexcept { return (std::size_t)::sysconf (_SC_PAGESIZE); }

thread_local bool armed = false;
// Never reset: each guard subtracts the value it started from, so an outer guard's count also
// includes what was allocated under an inner one.
thread_local int64_t allocations = 0;
thread_local std::size_t largestRequest = 0;

inline void noteAllocation (std::size_t size = 0) noexcept
{
    if (armed)
    {
        ++allocations;
        largestRequest = size > largestRequest ? size : largestRequest;
    }
}

} // namespace

#if QEL_ALLOCATION_GUARD_USES_SANITIZER_HOOKS

// Declared by the sanitizer runtimes (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onMalloc) (const volatile void*, std::size_t),
                                                          void (*onFree) (const volatile void*));

namespace
{
void onAllocation (const volatile void*, std::size_t size) { noteAllocation (size); }
void onFree (const volatile void*) {}

// The initialiser registers the hooks during static initialisation; the comma operator drops the
// call's result and yields true.
[[maybe_unused]] const bool hooksInstalled = (__sanitizer_install_malloc_and_free_hooks (onAllocation, onFree), true);
} // namespace

#else

// glibc's own allocator entry points: the replacements below forward to them.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
// Calls __libc_malloc directly, since going through the malloc below would count the request
// twice. Zero bytes become one because operator new must not return null, while malloc (0) may.
void* allocateOrThrow (std::size_t size)
{
    noteAllocation (size);
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation (size);
    if (void* p = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

// Every entry point a library may allocate through: FFTW's own allocator, for
// one, goes through memalign or posix_memalign, never malloc.
extern "C"
{
    void* malloc (std::size_t size)
    {
        noteAllocation (size);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        // A resize counts as one allocation of the full new size, even when the block shrinks or
        // stays in place.
        noteAllocation (size);
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation (size);
        *result = __libc_memalign (alignment, size);
        // The result goes back as the return value, as POSIX has it, not through errno.
        return *result != nullptr ? 0 : ENOMEM;
    }

    void* valloc (std::size_t size)
    {
        noteAllocation (size);
        return __libc_memalign (pageSize(), size);
    }

    void* pvalloc (std::size_t size)
    {
        noteAllocation (size);
        const auto page = pageSize();
        // Rounds up to whole pages: with 4096-byte pages, 5000 bytes give 9095 / 4096 = 2 pages,
        // so 8192. The size noted above stays 5000.
        return __libc_memalign (page, (size + page - 1) / page * page);
    }

    void free (void* p) { __libc_free (p); }
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation (size);
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation (size);
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
// Every form of delete can end in the same call, because plain and aligned blocks alike come from
// glibc's heap.
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }

#endif

namespace Zo::Testing
{

AllocationGuard::AllocationGuard() noexcept
    : startCount (allocations), startLargest (largestRequest), wasArmed (armed)
{
    armed = true;
    // The initialisers have already saved the outer maximum, so this guard can start its own from
    // zero.
    largestRequest = 0;
}

AllocationGuard::~AllocationGuard()
{
    armed = wasArmed;
    // Hands the larger maximum to the outer guard: 100 before and 40 in here leaves 100, while 300
    // in here leaves 300.
    largestRequest = std::max (largestRequest, startLargest);
}

std::size_t AllocationGuard::largest() const noexcept
{
    return largestRequest;
}

int64_t AllocationGuard::count() const noexcept
{
    return allocations - startCount;
}

} // namespace Zo::Testing
