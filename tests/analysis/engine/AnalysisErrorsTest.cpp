/*
 * Checks that an integer of error flags becomes the right lines of advice for the user. Each group
 * of lines is written out once as a constant, and a table pairs flag values with the groups they
 * must yield, joined in the order they must appear. The comparison covers whole arrays, so a
 * missing, repeated or misplaced line fails.
 */
#include "analysis/engine/AnalysisErrors.h"

#include <gtest/gtest.h>

using namespace Zo::Products::Qel3::Analysis::Engine;

namespace
{
const juce::StringArray unknownLines { "An unknown error occurred, please contact technical support." };
const juce::StringArray interfaceLines {
    "It looks like the audio interface is controlled by another running application.",
    "Please close all applications using the selected audio interface except Qel 3 Analysis."
};
const juce::StringArray stoppedLines {
    "The audio interface stopped: it was disconnected, or its JACK client or server went away.",
    "Qel 3 Analysis uses it again as soon as it is back; then capture the point again."
};
const juce::StringArray overloadLines {
    "It looks like the microphone input is overloaded, please go back to \"Mic Setup\" and check your mic preamp levels.",
    "Also make sure no sudden noises occur during the capture of the analysis."
};
const juce::StringArray weakLines { "It looks like the microphone signal is too weak,",
                                    "please go back to \"Mic Setup\" and check your mic preamp levels." };
const juce::StringArray delayLines { "Too much delay is detected on the captured signal." };
const juce::StringArray noiseLines {
    "Too much background noise is detected during the capture of the analysis point.",
    "Please reduce the noise level in the room by closing windows and doors and switching ",
    "noisy equipment such as air conditioners or heaters.",
    "If this is not possible, try increasing the system playback level to improve the signal to noise ratio."
};

// Appends the groups in the order given and keeps duplicates, so the expected array states both
// order and count. The groups come as pointers because an initializer list cannot hold references.
juce::StringArray join (std::initializer_list<const juce::StringArray*> groups)
{
    juce::StringArray all;
    for (auto* g : groups)
        all.addArray (*g);
    return all;
}
} // namespace

TEST (AnalysisErrors, GroupsAppearOnceInFixedOrder)
{
    struct Case
    {
        int flags;
        juce::StringArray expected;
    };
    // Several bits may share one group, which must then appear once: 0x1, 0x2 and 0x3 all give the
    // interface lines. 0x60 is 0x40 plus 0x20 and 0x50 is 0x40 plus 0x10; since 0x30 gives the
    // weak lines alone, 0x40 brings the unknown line. Bits above 0x800 add nothing, even the sign
    // bit.
    const Case cases[] = {
        { 0, {} },
        { 0x1, interfaceLines },
        { 0x2, interfaceLines },
        { 0x3, interfaceLines },
        { 0x80, overloadLines },
        { 0x84, overloadLines },
        { 0x8, overloadLines },
        { 0x60, join ({ &unknownLines, &weakLines }) },
        { 0x50, join ({ &unknownLines, &weakLines }) },
        { 0x30, weakLines },
        { 0x300, delayLines },
        { 0x400, noiseLines },
        { 0x7FF, join ({ &unknownLines, &interfaceLines, &overloadLines, &weakLines, &delayLines, &noiseLines }) },
        { 0x800, stoppedLines },
        { 0x801, join ({ &interfaceLines, &stoppedLines }) },
        { 0x1000, {} },
        { static_cast<int> (0x80000000u), {} },
        { static_cast<int> (0xFFFFF000u) | 0x400, noiseLines },
    };
    for (const auto& c : cases)
        EXPECT_EQ (explainAnalysisErrors (c.flags), c.expected) << std::hex << c.flags;

    // 1 unknown, 2 interface, 2 overload, 2 weak, 1 delay and 4 noise lines make 12. The stopped
    // lines are not among them, as 0x7FF ends just below their bit, 0x800.
    EXPECT_EQ (explainAnalysisErrors (0x7FF).size(), 12);
    // The sentence of the second noise line goes on in the third.
    EXPECT_TRUE (noiseLines[1].endsWith ("switching "));
}
