#include "plugin/PluginProcessor.h"

// The adapters (VST3, VST2) call this once for every instance a host creates
// and delete the processor when the host releases the instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Zo::Products::Qel3::Correction::PluginProcessor();
}
