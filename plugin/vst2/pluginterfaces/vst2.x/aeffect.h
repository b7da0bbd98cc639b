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
// - fst's pin properties end at shortLabel[8], where the classic record keeps
//   48 reserved bytes after it. JUCE's adapter writes nine bytes into
//   shortLabel (eight and the terminating zero), and hosts allocate the
//   classic size; the classic record is declared here the same way.
#ifndef FST_DONT_DEPRECATE_UNKNOWN
    #define FST_DONT_DEPRECATE_UNKNOWN 1
#endif

#define VstSpeakerArrangement VstSpeakerArrangementOpenArray
#define VstPinProperties VstPinPropertiesWithoutReserve
#include <pluginterfaces/fst/aeffect.h>
#undef VstPinProperties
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

#ifndef QEL_VST2_CLASSIC_PIN_PROPERTIES
    #define QEL_VST2_CLASSIC_PIN_PROPERTIES 1
struct VstPinProperties
{
    char label[64];
    int flags;
    int arrangementType;
    char shortLabel[8];
    char future[48];
};
static_assert (sizeof (VstPinProperties) == 128, "the classic VST2 pin properties");
#endif
