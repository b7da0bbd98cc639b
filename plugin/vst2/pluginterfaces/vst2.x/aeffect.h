#pragma once
// The VST2 interface as Debian's fst-dev declares it: fst maps its own names
// to the classic ones that JUCE's VST2 adapter and VST2 host use.
//
// Two corrections on the way:
// - fst marks the names it has not traced to their origin as deprecated, and
//   JUCE refers to some of them.
// - fst declares the speaker arrangement with an open array, where the
//   classic record holds eight speakers; JUCE sizes its allocations by the
//   classic record, so it is declared here with its eight speakers (fst's own
//   is renamed out of the way).
#ifndef FST_DONT_DEPRECATE_UNKNOWN
 #define FST_DONT_DEPRECATE_UNKNOWN 1
#endif

#define VstSpeakerArrangement VstSpeakerArrangementOpenArray
#include <pluginterfaces/fst/aeffect.h>
#undef VstSpeakerArrangement

#ifndef QEL_VST2_CLASSIC_SPEAKER_ARRANGEMENT
#define QEL_VST2_CLASSIC_SPEAKER_ARRANGEMENT 1
struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
};
#endif
