#pragma once

#include "correction/editor/graph/GraphDraggerBase.h"

#include <functional>

namespace Zo::Products::Qel3::Correction::Components
{

/** A round 26 x 26 handle dragged freely to set a point (frequency, gain).
    It reports the values under its centre and moves only when its owner sets
    the position the state kept; a command-click reports the frequency with
    the reset gain instead of starting a drag. Placed by a transform relative
    to the graph (bounds at the origin). Applies no limits.

    Message thread only.
*/
class GraphDragger : public GraphDraggerBase
{
public:
    using Callback = std::function<void (float frequency, float gain)>;

    GraphDragger();

    void setResetGain (float gain) noexcept { resetGain = gain; }
    void setPosition (float frequency, float gain);
    float getFrequency() const noexcept { return frequency; }
    float getGain() const noexcept { return gain; }
    void setCallback (Callback function) { callback = std::move (function); }
    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }

    void graphChanged (Graph* graph) override;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

private:
    float resetGain = 0.0f;
    float frequency = 0.0f;
    float gain = 0.0f;
    bool selected = false;
    Callback callback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphDragger)
};

} // namespace Zo::Products::Qel3::Correction::Components
