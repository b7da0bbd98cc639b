#pragma once

#include "common/gui/binding/ValueTreeWidgetController.h"
#include "common/state/MeasurementRecord.h"
#include "common/state/Node.h"
#include "common/state/NodeTypeDefinition.h"
#include "common/state/UpdateQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace Zo::Testing::Inspector
{
namespace State = Zo::Products::Qel3::Common::State;

/** A node type with a property of every editor's type in every category,
    one of a foreign category and one "Void":

        Trimming     "TrimLevel" Float32
        User         "Key10" Bool, "key2" Text, "Mode" Enum, "Nothing" Void
        AudioEngine  "Rate" Int32
        Internal     "Recording" AudioBuffer, "Mic" MicResponse, "Device" VMResponse
        Hidden       "Secret" Bool */
inline juce::Identifier everyTypeNode()
{
    static const juce::Identifier type { "InspectorEveryType" };
    State::NodeTypeRegistry::registerNodeType (type, [] (State::NodeTypeDefinition& d) {
        using P = State::PropertyDefinition;
        namespace C = State::Ids::Categories;
        d.properties[juce::Identifier ("TrimLevel")] = P::makeFloat32 (0.0f, -12.0f, 12.0f).withCategory (C::Trimming);
        d.properties[juce::Identifier ("Key10")] = P::makeBool (false);
        d.properties[juce::Identifier ("key2")] = P::makeText ("start", "abcdefghijklmnopqrstuvwxyz", 8);
        d.properties[juce::Identifier ("Mode")] = P::makeEnum ("b", { "a", "b", "c" }, { "Alpha", "Beta", "Gamma" });
        d.properties[juce::Identifier ("Nothing")] = P();
        d.properties[juce::Identifier ("Rate")] = P::makeInt32 (4, 0, 10).withCategory (C::AudioEngine);
        d.properties[juce::Identifier ("Recording")] = P::makeAudioBuffer().withCategory (C::Internal);
        d.properties[juce::Identifier ("Mic")] = P::makeMicResponse().withCategory (C::Internal);
        d.properties[juce::Identifier ("Device")] = P::makeVMResponse().withCategory (C::Internal);
        d.properties[juce::Identifier ("Secret")] = P::makeBool (true).withCategory (juce::Identifier ("Hidden"));
    });
    return type;
}

/** A node of everyTypeNode with the widget binding a property list gives its
    rows; processAll runs what the list's timer would. */
struct BoundNode
{
    State::UpdateQueue queue;
    State::Node node { everyTypeNode() };
    State::ValueTreeWidgetController controller { &queue, node };

    void processAll() { queue.processAll(); }
};

/** A buffer of the given channels, each a list of samples, at 48 kHz. */
inline State::RefCountedAudioBuffer::Ptr makeBuffer (std::initializer_list<std::initializer_list<float>> channels,
                                                     double rate = 48000.0)
{
    const auto length = channels.size() > 0 ? (int) channels.begin()->size() : 0;
    juce::AudioBuffer<float> audio ((int) channels.size(), length);
    int c = 0;
    for (const auto& samples : channels)
    {
        int i = 0;
        for (auto sample : samples)
            audio.setSample (c, i++, sample);
        ++c;
    }
    return new State::RefCountedAudioBuffer (std::move (audio), rate);
}
} // namespace Zo::Testing::Inspector
