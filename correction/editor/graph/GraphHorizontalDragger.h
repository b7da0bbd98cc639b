#pragma once

#include "correction/editor/graph/GraphDraggerBase.h"

#include <functional>

namespace Zo::Products::Qel3::Correction::Components
{

/** A dotted vertical marker with a flag below the plot, dragged sideways to
    set a frequency limit. It never moves itself while dragged: it reports the
    X value under the marker, and moves when its owner sets the value the
    state kept. Placed by a transform relative to the graph (bounds at the
    origin). Applies no limits.

    Message thread only.
*/
class GraphHorizontalDragger : public GraphDraggerBase
{
public:
    GraphHorizontalDragger();

    /** true: the marker is the left edge, flag and grip lie to its right;
        false: the right edge, with flag and grip to its left. */
    void setRightSide (bool isRightSide);
    void setValue (float newValue);
    float getValue() const noexcept { return value; }
    void setCallback (std::function<void (float)> function) { callback = std::move (function); }

    /** Whether a press at this element position starts a drag. */
    bool isInGripZone (juce::Point<float> position) const noexcept;

    void graphChanged (Graph* graph) override;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

private:
    bool rightSide = true;
    float value = 0.0f;
    std::function<void (float)> callback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphHorizontalDragger)
};

} // namespace Zo::Products::Qel3::Correction::Components
