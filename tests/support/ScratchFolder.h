#pragma once

#include <juce_core/juce_core.h>

namespace Zo::Testing
{
/** A private folder for one test, removed with it. Named by a fresh UUID:
    ctest runs test processes side by side, and names picked by looking for
    a free one can collide between processes. */
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    juce::File operator/ (const char* path) const { return folder.getChildFile (path); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("qel_test_" + juce::Uuid().toString());
};
} // namespace Zo::Testing
