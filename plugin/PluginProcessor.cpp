#include "plugin/PluginProcessor.h"

namespace Zo::Products::Qel3::Correction
{

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

} // namespace Zo::Products::Qel3::Correction
