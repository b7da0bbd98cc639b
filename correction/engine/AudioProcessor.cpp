#include "correction/engine/AudioProcessor.h"

namespace Zo::Products::Qel3::Correction
{

AudioProcessor::AudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    module.prepare();
}

AudioProcessor::~AudioProcessor()
{
    module.release();
}

void AudioProcessor::prepareToPlay (double sampleRate, int)
{
    module.setSampleRate (static_cast<float> (sampleRate));
    module.setMaxBlockSize (64);
}

void AudioProcessor::releaseResources() {}

void AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2)
        return;
    for (int start = 0; start < n; start += 64)
    {
        float* channels[] = { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
        module.processInPlace (channels, std::min (64, n - start));
    }
}

bool AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* AudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void AudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void AudioProcessor::setStateInformation (const void*, int) {}

} // namespace Zo::Products::Qel3::Correction
