/*
 * Creates the editor out of line, so the processor's header names no editor class.
 */
#include "plugin/PluginProcessor.h"
#include "correction/editor/AudioProcessorEditor.h"

namespace Zo::Products::Qel3::Correction
{

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new AudioProcessorEditor (*this);
}

} // namespace Zo::Products::Qel3::Correction
