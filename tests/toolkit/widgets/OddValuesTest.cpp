/*
 * Feeds NaN, infinity, the int limits and tiny sizes to widgets and checks what they end up with.
 * Each row of the cases table pairs a description with a callable that builds its own widget, so
 * no state passes between rows. The test at the end runs the rows in order and expects an empty
 * string from each; other text says what was wrong and is printed with the description. Some rows
 * return nothing whatever they see: they pass by finishing.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "tests/toolkit/widgets/WidgetTestSupport.h"
#include "toolkit/widgets/meters/DelayGraph.h"
#include "toolkit/widgets/drag/DragButton.h"
#include "toolkit/widgets/drag/DraggableDrawable.h"
#include "toolkit/widgets/meters/LedMeterPeak.h"
#include "toolkit/widgets/sliders/RotatableKnob.h"
#include "toolkit/widgets/effects/ShadowGradient.h"
#include "toolkit/widgets/buttons/SlicerButton.h"
#include "toolkit/widgets/sliders/SlicerSlider.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>

using namespace Zo::Pim;
using Zo::Testing::render;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// Comparisons such as < and > are false for NaN, so a plain clamp like juce::jlimit hands it back
// unchanged. That is why it needs its own rows besides infinity.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Values a panel, a host or a broken file can hand a widget: each must end
// at the nearest value the widget can show, never hang, crash or show "nan".
// A case returns what it saw wrong, or nothing.
struct Case
{
    const char* what;
    std::function<juce::String()> check;
};

juce::String delayGraphOfHeight (int h)
{
    DelayGraph graph;
    graph.setSize (200, h);
    render (graph); // a dash of no length used to loop for ever here
    return {};
}

// The image's centre follows the drag area, which runs from x 100 to 300. With an image 20 wide
// the left edge therefore lies between 100 - 10 = 90 and 300 - 10 = 290.
juce::String draggableAt (float value, int expectedX)
{
    DraggableDrawable d;
    d.setNormalImage (Zo::Testing::solidImage (20, 10, juce::Colours::red));
    d.setDragArea ({ 100, 50, 200, 0 });
    d.setXValue (value, juce::dontSendNotification);
    d.updatePosition();
    if (d.getX() != expectedX)
        return "x " + juce::String (d.getX()) + ", not " + juce::String (expectedX);
    // The position can be right while the stored value is still NaN, so both are checked.
    if (std::isnan (d.getXValue()))
        return "keeps no number as its value";
    return {};
}

// Compares each button with what it should be, so a second marked button fails just as a missing
// mark does.
juce::String slicerMarks (int step, int expectedButton)
{
    SlicerButton slicer;
    slicer.setRectangleColour (juce::Colours::orange);
    slicer.setSize (200, 20);
    slicer.setRectangleStep (step);
    render (slicer);
    for (int i = 0; i < SlicerButton::maxButtons; ++i)
        if ((slicer.getButton (i)->findColour (juce::TextButton::buttonColourId) == juce::Colours::orange) != (i == expectedButton))
            return "button " + juce::String (i) + " marked wrongly";
    return {};
}

const Case cases[] = {
    { "delay graph 20 px high", [] { return delayGraphOfHeight (20); } },
    { "delay graph 1 px high", [] { return delayGraphOfHeight (1); } },
    { "shadow gradient painted before its first resize",
      [] {
          // Still 0 x 0 here, and paint is called directly. The second half gives it a size, but a
          // power of NaN.
          ShadowGradient shadow (0, 1.0f, juce::Colours::black);
          juce::Image image (juce::Image::ARGB, 10, 10, true);
          juce::Graphics g (image);
          shadow.paint (g);
          shadow.setPower (notANumber);
          shadow.setSize (10, 10);
          render (shadow);
          return juce::String();
      } },
    { "stereo LED meter with a scale of no number",
      [] {
          LedMeterPeak meter;
          meter.setNumGreenLeds (5);
          meter.setMode (LedMeterPeak::Stereo);
          meter.setStereoScale (notANumber);
          meter.setLevel (0.5f);
          // Level 0.5 must light LED 2 and no other.
          for (int i = 0; i < meter.getNumLeds(); ++i)
              if (meter.getLed (i)->getToggleState() != (i == 2))
                  return juce::String ("LED ") + juce::String (i) + " wrong";
          return juce::String();
      } },
    { "draggable at no number sits at the start", [] { return draggableAt (notANumber, 90); } },
    { "draggable past the end sits at the end", [] { return draggableAt (inf, 290); } },
    { "draggable before the start sits at the start", [] { return draggableAt (-5.0f, 90); } },
    { "drag button given no number shows its default",
      [] {
          DragButton button;
          button.setRange (-10.0f, 10.0f);
          button.setDefaultValue (3.0f);
          button.setValue (notANumber, false);
          // NaN could survive in the text or in the value alone, so either one fails the row.
          if (button.getText().containsIgnoreCase ("nan") || std::isnan (button.getValue()))
              return "shows " + button.getText();
          return juce::String();
      } },
    { "rotatable knob moved by the wheel after no number",
      [] {
          RotatableKnob knob;
          knob.setBounds (0, 0, 40, 40);
          knob.setVerticalRange (0.0f, 1.0f);
          // NaN plus a wheel step is still NaN, so a finite result shows that the knob did not
          // keep it.
          knob.setValue (notANumber, false);
          knob.setAngleValue (notANumber, false);
          juce::MouseWheelDetails wheel {};
          wheel.deltaY = 0.5f;
          knob.mouseWheelMove (Zo::Testing::mouseAt (knob, { 20.0f, 20.0f }, {}), wheel);
          if (! std::isfinite (knob.getValue()) || ! std::isfinite (knob.getAngleValue()))
              return juce::String ("value ") + juce::String (knob.getValue()) + ", angle " + juce::String (knob.getAngleValue());
          return juce::String();
      } },
    { "slicer button marks INT_MIN as the first", [] { return slicerMarks (INT_MIN, 0); } },
    { "slicer button marks INT_MAX as the last", [] { return slicerMarks (INT_MAX, SlicerButton::maxButtons - 1); } },
    { "slicer slider with its rectangle at INT_MIN",
      [] {
          SlicerSlider slider;
          slider.setSize (200, 40);
          slider.setRectangleStep (INT_MIN);
          render (slider);
          return juce::String();
      } },
};

TEST (OddValues, EachWidgetShowsTheNearestValueItCan)
{
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    for (const auto& c : cases)
        EXPECT_EQ (c.check(), juce::String()) << c.what;
}
} // namespace
