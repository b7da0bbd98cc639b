#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>

namespace Zo::Pim
{

/** Whether the path, after following links, names a regular file of at most
    maxBytes bytes.

    Every reader of a file the user, a host or another program may have put in
    place asks this before opening it: opening a FIFO blocks until a writer
    comes (for ever, on a host's scanning thread), a device such as /dev/zero
    never ends, and JUCE's own "exists as file" says yes to both. Folders and
    dangling links are refused too. Any thread. */
bool isRegularFile (const juce::File& file, int64_t maxBytes = std::numeric_limits<int64_t>::max());

/** The whole of a regular file of at most maxBytes bytes, or false (and why,
    in error, for the user or the log).

    The file is opened without waiting and checked once opened, so a FIFO or
    device put in its place between a check and the read blocks nothing, and
    no more than maxBytes bytes are read even from a file that grows
    meanwhile. Every file a user picks, and every file another program may
    have left, is read through this. Any thread. */
bool readRegularFile (const juce::File& file, int64_t maxBytes, juce::MemoryBlock& data, juce::String* error = nullptr);

} // namespace Zo::Pim
