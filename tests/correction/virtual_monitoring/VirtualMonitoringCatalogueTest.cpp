/*
 * Checks that makeVirtualMonitoringResponse turns a device id into a freshly built response
 * holding that device's table data, and an id matching no device into one with empty lists, level
 * 0 and width 1. Most expected values come from the tables, with some literals beside them so that
 * changed table data shows too. The global allocation operators are replaced here, and the
 * out-of-memory test steers them through thread-local state: reset the counters, choose the
 * failing allocation, switch tracking on, call, switch tracking off, then read the live blocks.
 */
#include "correction/virtual_monitoring/VirtualMonitoringCatalogue.h"
#include "correction/virtual_monitoring/VirtualMonitoringTables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

// Allocation failures on demand: while a test arms them, the n-th allocation
// of this thread throws std::bad_alloc, and blocks still live are counted so
// that a failed call can be shown to release everything it took.
namespace
{
// Per thread, so allocations on other threads neither fail nor disturb the counts.
thread_local bool tracking = false;
thread_local long allocationsSeen = 0;
thread_local long failingAllocation = 0; // 0: none fails
thread_local long liveBlocks = 0;

void* allocate (std::size_t size)
{
    // With failingAllocation at 3, the third tracked request throws before any memory is taken, so
    // liveBlocks doesn't count it. The count is at least 1 once compared, which is why 0 matches
    // nothing.
    if (tracking && ++allocationsSeen == failingAllocation)
        throw std::bad_alloc();
    // malloc may return null for size 0, which would look like exhaustion, so one byte is asked
    // for instead.
    void* p = std::malloc (size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    if (tracking)
        ++liveBlocks;
    return p;
}

void release (void* p) noexcept
{
    // A block has to be taken and freed under the same tracking state: one taken untracked but
    // freed while tracking would push the count below zero.
    if (p != nullptr && tracking)
        --liveBlocks;
    std::free (p);
}
} // namespace

// These replace the operators for the whole program, so new and delete must change together: every
// block comes from malloc and goes back through free.
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }

namespace
{
using Zo::Products::Qel3::Common::State::VMResponse;
using Zo::Products::Qel3::Correction::Engine::makeVirtualMonitoringResponse;
namespace VM = Zo::Products::Qel3::Correction::Engine::VirtualMonitoringTables;

// Taking the pointer by reference matters: a by-value parameter would hold a second reference and
// the count would read 2.
void expectDefault (const VMResponse::Ptr& response)
{
    ASSERT_NE (response, nullptr);
    EXPECT_EQ (response->getReferenceCount(), 1);
    EXPECT_EQ (response->referenceLevel, 0.0f);
    EXPECT_EQ (response->width, 1.0f);
    EXPECT_TRUE (response->frequencies.empty());
    EXPECT_TRUE (response->levels.empty());
    EXPECT_EQ (response->frequencies.capacity(), 0u);
    EXPECT_EQ (response->levels.capacity(), 0u);
}
} // namespace

TEST (VirtualMonitoringCatalogue, IdsThatNameNoDeviceGiveTheDefaultResponse)
{
    // Near misses of real ids such as R17: other case, added whitespace, a cut or extended name,
    // look-alike characters. Matching has to be exact, with no trimming or folding.
    const std::vector<juce::String> ids {
        "Off",
        "",
        "r17",
        "R17 ",
        " R17",
        "R17x",
        "R1",
        "ostramm",
        "OSTRAMTM",
        "Laptop15\n",
        "Car\t",
        "TV 26",
        juce::String::fromUTF8 ("OstraMM\xc2\xa0"),
        juce::String::fromUTF8 ("R\xef\xbc\x91\x37"),
    };
    for (const auto& id : ids)
    {
        SCOPED_TRACE (id.toStdString());
        expectDefault (makeVirtualMonitoringResponse (id));
    }
}

TEST (VirtualMonitoringCatalogue, EveryDeviceYieldsItsTableOnTheSharedGrid)
{
    for (const auto& device : VM::devices)
    {
        SCOPED_TRACE (device.id);
        const auto response = makeVirtualMonitoringResponse (juce::String (device.id));
        ASSERT_NE (response, nullptr);
        EXPECT_EQ (response->getReferenceCount(), 1);
        EXPECT_EQ (response->referenceLevel, device.referenceLevel);
        EXPECT_EQ (response->width, device.weight);
        // The sizes are asserted, not just expected, so a short list ends the test before the loop
        // indexes past it.
        ASSERT_EQ (response->frequencies.size(), static_cast<size_t> (device.numPoints));
        ASSERT_EQ (response->levels.size(), static_cast<size_t> (device.numPoints));

        for (int n = 0; n < device.numPoints; ++n)
        {
            const auto i = static_cast<size_t> (n);
            EXPECT_EQ (response->frequencies[i], VM::gridFrequencies[device.firstGridPoint + n]) << "pair " << n;
            EXPECT_EQ (response->levels[i], device.levels[n]) << "pair " << n;
            if (n > 0)
            {
                EXPECT_LT (response->frequencies[i - 1], response->frequencies[i]) << "pair " << n;
            }
        }
        if (device.firstGridPoint <= 374)
        {
            // Subtracting the first grid point turns a grid index into a list index: a device
            // starting at grid point 96 has grid point 374 at position 278.
            EXPECT_EQ (response->frequencies[static_cast<size_t> (374 - device.firstGridPoint)], 297.71f);
        }
    }
}

TEST (VirtualMonitoringCatalogue, NamedDevices)
{
    struct Case
    {
        const char* id;
        size_t pairs;
        float firstHz, lastHz, reference, weight;
    };
    // The pair counts follow from the shared grid: Car and Phone61 both end at 23833.1 Hz, and
    // starting at 40 Hz instead of 20 Hz drops 982 - 886 = 96 points.
    const Case cases[] {
        { "R17", 981, 20.0f, 23661.6f, 142.0f, 1.0f },
        { "OstraMM", 876, 40.0f, 22172.9f, 62.0f, 0.8f },
        { "TV26", 875, 40.0f, 22013.4f, 50.0f, 0.5f },
        { "Phone61", 886, 40.0f, 23833.1f, 94.0f, 0.4f },
        { "Car", 982, 20.0f, 23833.1f, 102.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto response = makeVirtualMonitoringResponse (c.id);
        ASSERT_EQ (response->frequencies.size(), c.pairs);
        ASSERT_EQ (response->levels.size(), c.pairs);
        EXPECT_EQ (response->frequencies.front(), c.firstHz);
        EXPECT_EQ (response->frequencies.back(), c.lastHz);
        EXPECT_EQ (response->referenceLevel, c.reference);
        EXPECT_EQ (response->width, c.weight);
    }

    const auto r17 = makeVirtualMonitoringResponse ("R17");
    EXPECT_EQ (r17->frequencies[0], 20.0f);
    EXPECT_EQ (r17->levels[0], 109.03f);
    EXPECT_EQ (r17->frequencies[1], 20.145f);
    EXPECT_EQ (r17->levels[1], 120.913f);
}

TEST (VirtualMonitoringCatalogue, EveryCallBuildsItsOwnResponse)
{
    for (const juce::String id : { "K22", "Off" })
    {
        SCOPED_TRACE (id.toStdString());
        auto first = makeVirtualMonitoringResponse (id);
        auto second = makeVirtualMonitoringResponse (id);
        // Both responses are alive here, so differing addresses prove two objects rather than one
        // reused block.
        ASSERT_NE (first.get(), second.get());
        EXPECT_EQ (first->referenceLevel, second->referenceLevel);
        EXPECT_EQ (first->width, second->width);
        EXPECT_EQ (first->frequencies, second->frequencies);
        EXPECT_EQ (first->levels, second->levels);

        // Copies taken before the first response goes, to show that its destruction leaves the
        // second one's lists intact.
        const auto frequencies = second->frequencies;
        const auto levels = second->levels;
        first = nullptr;
        EXPECT_EQ (second->getReferenceCount(), 1);
        EXPECT_EQ (second->frequencies, frequencies);
        EXPECT_EQ (second->levels, levels);
    }

    // A var takes a reference of its own and shares the same response.
    const auto response = makeVirtualMonitoringResponse ("M48C");
    {
        const juce::var held (response.get());
        EXPECT_EQ (response->getReferenceCount(), 2);
        EXPECT_EQ (held.getObject(), response.get());
    }
    EXPECT_EQ (response->getReferenceCount(), 1);
}

TEST (VirtualMonitoringCatalogue, RunningOutOfMemoryThrowsAndReleasesEverything)
{
    // Fail each allocation of the call in turn until one call succeeds: every
    // failure reaches the caller as std::bad_alloc and leaves nothing behind.
    for (const juce::String id : { "Phone61", "Off" })
    {
        SCOPED_TRACE (id.toStdString());
        int failures = 0;
        // If the call makes five allocations, passes 1 to 5 throw and pass 6 succeeds, leaving
        // failures at 5.
        for (long failing = 1;; ++failing)
        {
            allocationsSeen = 0;
            liveBlocks = 0;
            failingAllocation = failing;
            tracking = true;
            VMResponse* made = nullptr;
            bool threw = false;
            try
            {
                auto response = makeVirtualMonitoringResponse (id);
                made = response.get();
                // Tracking pauses so that the test framework's own allocations are neither counted
                // nor failed. It must resume before the block ends, because the response is
                // destroyed there and its frees have to bring liveBlocks back to 0.
                tracking = false;
                EXPECT_EQ (response->getReferenceCount(), 1);
                tracking = true;
            }
            catch (const std::bad_alloc&)
            {
                threw = true;
            }
            tracking = false;
            failingAllocation = 0;
            EXPECT_EQ (liveBlocks, 0) << "allocation " << failing;
            if (! threw)
            {
                // The response is already destroyed, so this pointer may only be compared with
                // null, not followed.
                EXPECT_NE (made, nullptr);
                break;
            }
            ++failures;
            ASSERT_LT (failing, 100) << "the call never succeeds";
        }
        // A device response takes at least the pair copy, the descriptor's
        // copy, the response and its two lists; the default only the response.
        EXPECT_GE (failures, id == "Off" ? 1 : 5);
    }
}

TEST (VirtualMonitoringCatalogue, DescriptorOwnsAnExactCopyThatTheResponseSplits)
{
    using Zo::Products::Qel3::Common::State::VMResponseDescriptor;
    // The literal 982 below belongs to this entry, so reordering the device table breaks the test.
    const auto& device = VM::devices[1]; // 982 pairs
    std::vector<std::pair<float, float>> pairs;
    for (int n = 0; n < device.numPoints; ++n)
        pairs.emplace_back (VM::gridFrequencies[device.firstGridPoint + n], device.levels[n]);
    // Spare capacity in the source lets the capacity check below tell a copy sized to its contents
    // from one that keeps the extra room.
    pairs.reserve (2 * pairs.size());
    const auto source = pairs;

    const VMResponseDescriptor descriptor (device.referenceLevel, device.weight, pairs);
    EXPECT_EQ (pairs, source);
    EXPECT_EQ (descriptor.pairs, source);
    EXPECT_EQ (descriptor.pairs.capacity(), 982u);
    // Emptying the source shows that the descriptor holds its own pairs and doesn't refer to the
    // caller's.
    pairs.clear();

    const VMResponse response (descriptor);
    // The count is 0 because no pointer has taken a reference. This response lives on the stack,
    // so a counted pointer must not own it: its last release would delete the object.
    EXPECT_EQ (response.getReferenceCount(), 0);
    EXPECT_EQ (descriptor.pairs, source);
    ASSERT_EQ (response.frequencies.size(), 982u);
    ASSERT_EQ (response.levels.size(), 982u);
    for (size_t n = 0; n < source.size(); ++n)
    {
        EXPECT_EQ (response.frequencies[n], source[n].first);
        EXPECT_EQ (response.levels[n], source[n].second);
    }

    // Width 0.5 differs from the default response's 1, so this shows the width is carried over
    // even without pairs.
    const VMResponseDescriptor empty (0.0f, 0.5f, {});
    EXPECT_EQ (empty.pairs.capacity(), 0u);
    const VMResponse narrowed (empty);
    EXPECT_EQ (narrowed.width, 0.5f);
    EXPECT_TRUE (narrowed.frequencies.empty());
}
