/*
 * Turns a set of error bits into lines of advice by walking a table of groups, each with a mask
 * and its text. A group adds its lines once if at least one of its bits is set, and the table's
 * order is the order of the result.
 */
#include "analysis/engine/AnalysisErrors.h"

#include <array>

namespace Zo::Products::Qel3::Analysis::Engine
{

juce::StringArray explainAnalysisErrors (AnalysisErrorFlags flags)
{
    using namespace AnalysisError;

    struct Group
    {
        AnalysisErrorFlags mask;
        // An entry with fewer than four lines has the rest set to null by aggregate
        // initialisation, which the loop below skips.
        std::array<const char*, 4> lines; // unused entries null
    };

    // Each flag belongs to exactly one mask; a new flag that is put in no mask would produce no
    // text. For example 0x50, unknown with leftTooWeak, gives three lines with the unknown error
    // first, while 0xC, both overload bits, gives the two overload lines once.
    static const Group groups[] = {
        { unknown, { "An unknown error occurred, please contact technical support." } },
        { deviceInterrupted | noSweepForRate,
          { "It looks like the audio interface is controlled by another running application.",
            "Please close all applications using the selected audio interface except Qel 3 Analysis." } },
        { deviceStopped,
          { "The audio interface stopped: it was disconnected, or its JACK client or server went away.",
            "Qel 3 Analysis uses it again as soon as it is back; then capture the point again." } },
        { leftOverload | rightOverload | microphoneClipped,
          { "It looks like the microphone input is overloaded, please go back to \"Mic Setup\" and check your mic preamp levels.",
            "Also make sure no sudden noises occur during the capture of the analysis." } },
        { leftTooWeak | rightTooWeak,
          { "It looks like the microphone signal is too weak,",
            "please go back to \"Mic Setup\" and check your mic preamp levels." } },
        { leftTooMuchDelay | rightTooMuchDelay, { "Too much delay is detected on the captured signal." } },
        { tooMuchNoise,
          { "Too much background noise is detected during the capture of the analysis point.",
            "Please reduce the noise level in the room by closing windows and doors and switching ",
            "noisy equipment such as air conditioners or heaters.",
            "If this is not possible, try increasing the system playback level to improve the signal to noise ratio." } },
    };

    juce::StringArray result;
    for (const auto& group : groups)
        if ((flags & group.mask) != 0)
            for (const char* line : group.lines)
                if (line != nullptr)
                    result.add (line);
    return result;
}

} // namespace Zo::Products::Qel3::Analysis::Engine
