#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace Zo::Pim
{

/** Reads the binary form juce::ValueTree::writeToStream writes, from data a
    host or another program may have damaged or crafted.

    JUCE's own reader recurses once per nesting level (tens of thousands of
    nested children in a few hundred kilobytes overflow the host's stack),
    loops over any count a blob declares (2^31 - 1 properties in 24 bytes
    take a minute) and allocates what a binary value declares. This one
    refuses, and gives an invalid tree for, anything nested deeper than
    maxDepth (trees and arrays together), any count or size larger than the
    bytes that remain, and any blob that ends early. Any thread. */
juce::ValueTree readBoundedValueTree (const void* data, std::size_t size, int maxDepth = 32);

} // namespace Zo::Pim
