#pragma once

// What a careless script or an attacker can leave where a product expects a
// regular file: every reader must refuse each of these without blocking or
// reading without end.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <sys/stat.h>

namespace Zo::Testing
{
enum class SpecialFile
{
    Fifo,
    LinkToFifo,
    LinkToDevZero,
    DanglingLink,
    Folder
};

inline constexpr SpecialFile allSpecialFiles[] = { SpecialFile::Fifo, SpecialFile::LinkToFifo, SpecialFile::LinkToDevZero,
                                                   SpecialFile::DanglingLink, SpecialFile::Folder };

inline const char* describe (SpecialFile kind)
{
    switch (kind)
    {
        case SpecialFile::Fifo:
            return "a FIFO";
        case SpecialFile::LinkToFifo:
            return "a link to a FIFO";
        case SpecialFile::LinkToDevZero:
            return "a link to /dev/zero";
        case SpecialFile::DanglingLink:
            return "a dangling link";
        case SpecialFile::Folder:
            return "a folder";
    }
    return "";
}

/** Puts the special file at `at` (its folder made first), with whatever it
    points to in `scratch`; returns the FIFO behind it, if any, so that a
    test can unblock a reader that opened it. */
inline juce::File plantSpecialFile (SpecialFile kind, const juce::File& at, const juce::File& scratch)
{
    at.getParentDirectory().createDirectory();
    scratch.createDirectory();
    const auto fifo = kind == SpecialFile::Fifo ? at : scratch.getChildFile ("fifo");
    switch (kind)
    {
        case SpecialFile::Fifo:
        case SpecialFile::LinkToFifo:
            EXPECT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
            if (kind == SpecialFile::LinkToFifo)
            {
                EXPECT_TRUE (fifo.createSymbolicLink (at, true));
            }
            return fifo;
        case SpecialFile::LinkToDevZero:
            EXPECT_TRUE (juce::File ("/dev/zero").createSymbolicLink (at, true));
            break;
        case SpecialFile::DanglingLink:
            EXPECT_TRUE (scratch.getChildFile ("gone").createSymbolicLink (at, true));
            break;
        case SpecialFile::Folder:
            EXPECT_TRUE (at.createDirectory());
            break;
    }
    return {};
}
} // namespace Zo::Testing
