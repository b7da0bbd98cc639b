/*
 * Wraps audio so that a var can hold it, and gives it a storage text that only describes it.
 */
#include "common/state/RefCountedAudioBuffer.h"
#include "common/state/StorageTextCodec.h"

namespace Zo::Products::Qel3::Common::State
{
RefCountedAudioBuffer::RefCountedAudioBuffer (juce::AudioBuffer<float>&& audio, double rate)
    : buffer (std::move (audio)), sampleRate (rate)
{
}

RefCountedAudioBuffer::Ptr RefCountedAudioBuffer::fromVar (const juce::var& value)
{
    // A var without an object and an object of another class both end as null. The returned Ptr
    // holds a reference, so the buffer outlives its replacement in the var.
    return Ptr (dynamic_cast<RefCountedAudioBuffer*> (value.getObject()));
}

juce::String audioBufferToText (const juce::var& value)
{
    const auto audio = RefCountedAudioBuffer::fromVar (value);
    if (audio == nullptr)
        return "Invalid AudioBuffer";

    return "AudioBuffer with SR=" + StorageTextCodec::formatGeneral (audio->sampleRate)
           + ", Size=" + juce::String (audio->buffer.getNumSamples())
           + ", NumCh=" + juce::String (audio->buffer.getNumChannels());
}

juce::var audioBufferFromText (const juce::String&)
{
    return juce::var (new RefCountedAudioBuffer());
}
} // namespace Zo::Products::Qel3::Common::State
