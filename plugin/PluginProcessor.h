#pragma once

#include "correction/engine/AudioProcessor.h"

namespace Zo::Products::Qel3::Correction
{

/** The processor the plug-in formats create: the correction engine's
    processor plus its editor, so that the engine library carries no GUI.
    createEditor runs on the message thread. */
class PluginProcessor final : public AudioProcessor
{
public:
    using AudioProcessor::AudioProcessor;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
};

} // namespace Zo::Products::Qel3::Correction
