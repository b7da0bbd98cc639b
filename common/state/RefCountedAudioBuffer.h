#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace Zo::Products::Qel3::Common::State
{
/** Recorded or computed audio carried inside a juce::var of a state node.

    The reference count is atomic: other threads may keep a reference while
    the message thread stores a new buffer in the property. A buffer that
    another thread may be reading is never changed in place; store a new one.
*/
class RefCountedAudioBuffer : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RefCountedAudioBuffer>;

    RefCountedAudioBuffer() = default;
    RefCountedAudioBuffer (juce::AudioBuffer<float>&& audio, double rate);
    ~RefCountedAudioBuffer() override = default;

    /** The buffer held by a variant, or null when it holds none. */
    static Ptr fromVar (const juce::var& value);

    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE (RefCountedAudioBuffer)
};

/** "AudioBuffer with SR=..., Size=..., NumCh=...": the samples are not
    written, so audio never returns from saved state. */
juce::String audioBufferToText (const juce::var& value);

/** Ignores the text: a new empty buffer. */
juce::var audioBufferFromText (const juce::String& text);
} // namespace Zo::Products::Qel3::Common::State
