#pragma once

#include "common/gui/graph/Graph.h"
#include "common/state/Node.h"
#include "common/state/ValueTreeController.h"

namespace Zo::Products::Qel3::Common
{
class ProductContext;
}

namespace Zo::Products::Qel3::Correction::Components
{

/** A speech bubble whose tip sits 11 pixels above a point, showing the
    point's X and Y keys as texts the user can edit in place. It follows the
    node: a change of either key (drained from the update queue) or of the
    graph moves it. An edit is parsed by the key's text parser (else read as a
    number) and written to the node, whose definition keeps it in range.

    Message thread only. The queue is the open editor's and must outlive the
    tooltip.
*/
class GraphTooltip : public Common::Components::Graph::GraphElement
{
public:
    using Graph = Common::Components::Graph;

    GraphTooltip (const Common::ProductContext& context, Common::State::UpdateQueue* queue,
                  const Common::State::Node& node, const juce::Identifier& xKey, const juce::Identifier& yKey);
    ~GraphTooltip() override;

    juce::Label& getUpperLabel() noexcept { return upperLabel; }
    juce::Label& getLowerLabel() noexcept { return lowerLabel; }

    void graphChanged (Graph* graph) override;
    void graphRangesChanged (Graph* graph, const Graph::Ranges&, const Graph::Ranges&) override { graphChanged (graph); }
    void graphBoundsChanged (Graph* graph) override { graphChanged (graph); }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void bindLabel (juce::Label& label, const juce::Identifier& key);
    void styleLabel (juce::Label& label, const juce::Font& font);

    Common::State::Node node;
    juce::Identifier xKey, yKey;
    Common::State::ValueTreeController controller;
    juce::Label upperLabel, lowerLabel;
    juce::Point<float> offset { 0.0f, -11.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphTooltip)
};

} // namespace Zo::Products::Qel3::Correction::Components
