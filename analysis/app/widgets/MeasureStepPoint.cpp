/*
 * Draws a measuring point as a numbered disc whose look follows its step node. A change of the
 * state or progress property triggers a repaint through the update function, and paint reads the
 * node afresh, so no copy of the state can go stale here. The selected flag is a plain field
 * outside that path: whoever changes it must call repaint as well.
 */
#include "analysis/app/widgets/MeasureStepPoint.h"

#include "analysis/app/AnalysisContext.h"
#include "common/state/AnalysisIds.h"

namespace Zo::Products::Qel3::Analysis::Widgets
{
namespace Keys = Common::State::AnalysisIds;

MeasureStepPoint::MeasureStepPoint (AnalysisContext& c, const Common::State::Node& s)
    : context (c), step (s), controller (&c.getUpdateQueue(), s)
{
    repaintFunction.setCallback ([this] { repaint(); });
    repaintFunction.setKeys ({ Keys::MeasureStepState, Keys::AnalysisProgress });
    repaintFunction.attachTo (&controller, false);
}

// The callback captures this, so it is taken off the controller before the members are destroyed.
MeasureStepPoint::~MeasureStepPoint() { repaintFunction.detach(); }

void MeasureStepPoint::mouseDown (const juce::MouseEvent& e)
{
    if (mouseDownFunction)
        mouseDownFunction (e);
}

void MeasureStepPoint::paint (juce::Graphics& g)
{
    // The bounds as the parent sees them, drawn in local coordinates: the
    // room canvas places points by transform, so they start at 0, 0.
    const auto bounds = getBounds().toFloat();
    const float d = selected ? 23.0f : 17.7f;
    const float u = bounds.getX() + bounds.getWidth() / 2.0f - d / 2.0f;
    const float v = bounds.getY() + bounds.getHeight() / 2.0f - d / 2.0f;
    const juce::Rectangle<float> circle (u, v, d, d);
    // Shrinks the disc on all sides, down to nothing at worst: 1.3 takes 17.7 to 15.1 and leaves a
    // rim 1.3 wide in the colour below.
    const auto inset = [&] (float by) {
        return juce::Rectangle<float> (u + by, v + by, juce::jmax (d - 2.0f * by, 0.0f), juce::jmax (d - 2.0f * by, 0.0f));
    };

    const auto state = step.getProperty (Keys::MeasureStepState).toString();
    auto textColour = juce::Colours::white;
    if (state == "Disabled")
    {
        g.setColour (juce::Colour (0xff444444));
        g.fillEllipse (circle);
        g.setColour (juce::Colour (0xff2a2a2a));
        g.fillEllipse (inset (1.3f));
        textColour = juce::Colour (0xff444444);
    }
    else if (state == "Ready")
    {
        g.setColour (juce::Colours::white);
        g.fillEllipse (circle);
        g.setColour (juce::Colour (0xff646464));
        g.fillEllipse (inset (1.3f));
    }
    else if (state == "InProgress")
    {
        // Angles run clockwise from the top: a progress of 0.25 fills the quarter from twelve to
        // three o'clock. The clamp keeps the two slices within one turn.
        const auto progress = juce::jlimit (0.0f, 1.0f, (float) static_cast<double> (step.getProperty (Keys::AnalysisProgress)));
        const auto angle = progress * juce::MathConstants<float>::twoPi;
        juce::Path doneSlice, remainingSlice;
        doneSlice.addPieSegment (circle, 0.0f, angle, 0.0f);
        remainingSlice.addPieSegment (circle, angle, juce::MathConstants<float>::twoPi, 0.0f);
        g.setColour (juce::Colour (0xff646464));
        g.fillPath (remainingSlice);
        g.setColour (selected ? juce::Colour (0xfff26522) : juce::Colour (0xffb3b3b3));
        g.fillPath (doneSlice);
        // Covers the middle of both slices, which leaves a ring 1.6 wide.
        g.setColour (juce::Colour (0xff323232));
        g.fillEllipse (inset (1.6f));
    }
    else if (state == "Ok")
    {
        g.setColour (juce::Colour (0xff549152));
        g.fillEllipse (circle);
    }
    else
    {
        // Reached by "Error", but also by an empty or unknown state.
        g.setColour (juce::Colour (0xffc53f3f));
        g.fillEllipse (circle);
    }

    g.setColour (textColour);
    g.setFont (context.getRegularFont().withHeight (selected ? 17.0f : 14.0f));
    g.drawText (juce::String (step.getIndexInParent() + 1), circle, juce::Justification::centred, true);
}
} // namespace Zo::Products::Qel3::Analysis::Widgets
