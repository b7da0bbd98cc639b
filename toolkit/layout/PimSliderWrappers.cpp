/*
 * Connects slider and knob widgets to the attributes of a layout node. A constructor sets its
 * default attributes, and in three classes its modifiers, then calls initialiseFromNode. A later
 * change in the node arrives in valueTreePropertyChanged, which lets the base class act first and
 * then hands the new value to the matching widget setter. Three of the wrappers also carry a value
 * label, which joins and leaves the parent together with the widget.
 */
#include "toolkit/layout/PimSliderWrappers.h"

#include "toolkit/layout/LayoutIds.h"

namespace Zo::PimLayout::Wrappers::Pim
{

void DynamicSliderWrapper::addToParent (juce::Component* parent, int index)
{
    auto* widget = getComponent();
    parent->addAndMakeVisible (widget, index);
    if (getLabel().isLabelVisible())
        getLabel().getLabelHandler().attachTo (widget);
    // addAndMakeVisible has just shown the widget, so the Visible attribute is applied after it;
    // the other way round, an element with Visible set to false would appear.
    widget->setVisible ((bool) node[Ids::Visible]);
}

// The argument is ignored: the widget leaves whichever parent it has at the moment, and a widget
// without a parent is left alone. The label is detached in either case, even if addToParent never
// attached it.
void DynamicSliderWrapper::removeFromParent (juce::Component*)
{
    getLabel().getLabelHandler().detach();
    auto* widget = getComponent();
    if (auto* parent = widget->getParentComponent())
        parent->removeChildComponent (widget);
}

//==============================================================================
LambdaSlider::LambdaSlider (juce::ValueTree element, ResourceManager* rm) : DynamicSliderWrapper (std::move (element), rm)
{
    slider.setRange (0.0, 1.0, 0.0);
    addModifier (Ids::PimDynamicSlider);
    setDefault (Ids::EnableRightClick, false);
    setDefault (Ids::PaintFunction, 0);
    // Here the slider member exists and virtual calls such as getComponent and getLabel resolve to
    // this class. Neither would hold inside a base class constructor, so each wrapper makes this
    // call itself.
    initialiseFromNode();
}

LambdaSlider::~LambdaSlider() = default;

void LambdaSlider::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& p)
{
    Base::valueTreePropertyChanged (tree, p);
    // Tree listeners also hear about changes in child trees. Those end here, after the base class
    // has seen them, so a child attribute with the same name cannot reach the slider.
    if (tree != node)
        return;
    if (p == Ids::EnableRightClick)
        slider.setRightClickEnabled ((bool) node[p]);
    else if (p == Ids::PaintFunction)
        applyPaintIndex ((int) node[p], paintModifierNode, [this] { slider.setPaintFunction ({}); });
}

//==============================================================================
Knob::Knob (juce::ValueTree element, ResourceManager* rm) : DynamicSliderWrapper (std::move (element), rm)
{
    addModifier (Ids::PimKnobLookAndFeel);
    addModifier (Ids::PimDynamicSlider);
    // StepType is read as a bool. The editor offers "Descending|Ascending" and stores the position
    // in that list, so 1 is Ascending.
    setDefault (Ids::StepType, 1);
    setDefault (Ids::EnableRightClick, false);
    setDefault (Ids::StopAtEnd, true);
    setDefault (Ids::DragSensitivity, 250);
    setDefault (Ids::ClickToStep, false);
    initialiseFromNode();
    // Keeps a drag on the knob from also scrolling a viewport around it.
    knob.setViewportIgnoreDragFlag (true);
}

Knob::~Knob() = default;

void Knob::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& p)
{
    Base::valueTreePropertyChanged (tree, p);
    if (tree != node)
        return;
    // An attribute the node lacks reads as a void var, which converts to false or 0 in the
    // branches below.
    const auto& v = node[p];
    if (p == Ids::StepType)
        knob.setStepType ((bool) v);
    else if (p == Ids::EnableRightClick)
        knob.setEnableRightClick ((bool) v);
    else if (p == Ids::StopAtEnd)
    {
        // The rotary parameters are read, changed in one field and written back, so that the start
        // and end angles survive a change of StopAtEnd.
        auto rotary = knob.getRotaryParameters();
        rotary.stopAtEnd = (bool) v;
        knob.setRotaryParameters (rotary);
    }
    else if (p == Ids::DragSensitivity)
    {
        // JUCE refuses a sensitivity below one pixel; a damaged panel keeps
        // the current one.
        if ((int) v > 0)
            knob.setMouseDragSensitivity ((int) v);
    }
    else if (p == Ids::ClickToStep)
        knob.setClickToStep ((bool) v);
}

//==============================================================================
Slider::Slider (juce::ValueTree element, ResourceManager* rm) : DynamicSliderWrapper (std::move (element), rm)
{
    setDefault (Ids::SliderStyle, 0);
    setDefault (Ids::ClickToStep, false);
    setDefault (Ids::StepType, 1);
    addModifier (Ids::PimSliderLookAndFeel);
    addModifier (Ids::PimDynamicSlider);
    initialiseFromNode();
    slider.setViewportIgnoreDragFlag (true);
}

Slider::~Slider() = default;

void Slider::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& p)
{
    Base::valueTreePropertyChanged (tree, p);
    if (tree != node)
        return;
    const auto& v = node[p];
    // Only 1 selects the horizontal style; any other number falls back to vertical. This matches
    // the editor's "Vertical|Horizontal" list, where the second entry is stored as 1.
    if (p == Ids::SliderStyle)
        slider.setSliderStyle ((int) v == 1 ? juce::Slider::LinearHorizontal : juce::Slider::LinearVertical);
    else if (p == Ids::ClickToStep)
        slider.setClickToStep ((bool) v);
    else if (p == Ids::StepType)
        slider.setStepType ((bool) v);
}

//==============================================================================
RotatableKnob::RotatableKnob (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    setDefault (Ids::EnableRightClick, false);
    setDefault (Ids::VerticalRangeStart, 0);
    setDefault (Ids::VerticalRangeEnd, 1);
    setDefault (Ids::HorizontalRangeStart, 0);
    setDefault (Ids::HorizontalRangeEnd, 1);
    // Widening the float constant instead of writing -0.1 stores a double that narrows back to
    // exactly -0.1f when the attribute is read as a float.
    setDefault (Ids::StartAngle, (double) -0.1f);
    setDefault (Ids::EndAngle, (double) 0.1f);
    setDefault (Ids::DragSensitivity, 100);
    setDefault (Ids::Velocity, 5);
    setDefault (Ids::FilmStripPath, "");
    setDefault (Ids::FilmStripFileName, "");
    setDefault (Ids::NumFrames, 0);
    setDefault (Ids::ImageInset, 0);
    initialiseFromNode();
}

RotatableKnob::~RotatableKnob() = default;

void RotatableKnob::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& p)
{
    Base::valueTreePropertyChanged (tree, p);
    if (tree != node)
        return;
    // The range setters take both ends at once, so a change of either end reads the pair from the
    // node. NumFrames is a count while frames are numbered from 0: 64 gives the range 0 to 63.
    const auto f = [this] (const juce::Identifier& id) { return (float) (double) node[id]; };
    if (p == Ids::EnableRightClick)
        knob.setRightClickEnabled ((bool) node[p]);
    else if (p == Ids::VerticalRangeStart || p == Ids::VerticalRangeEnd)
        knob.setVerticalRange (f (Ids::VerticalRangeStart), f (Ids::VerticalRangeEnd));
    else if (p == Ids::HorizontalRangeStart || p == Ids::HorizontalRangeEnd)
        knob.setHorizontalRange (f (Ids::HorizontalRangeStart), f (Ids::HorizontalRangeEnd));
    else if (p == Ids::StartAngle)
        knob.setStartAngle (f (p));
    else if (p == Ids::EndAngle)
        knob.setEndAngle (f (p));
    else if (p == Ids::DragSensitivity)
        knob.setDragSensitivity (f (p));
    else if (p == Ids::Velocity)
        knob.setVelocity (f (p));
    else if (p == Ids::NumFrames)
        knob.setFrameRange (0, (int) node[p] - 1);
    else if (p == Ids::FilmStripPath || p == Ids::FilmStripFileName)
        loadFilmStrip();
    else if (p == Ids::ImageInset)
        knob.setImageInset ((int) node[p]);
}

// Splits the file name at underscores: the first part is the prefix and the length of the last
// part is the number of digits. "knob_00" gives the prefix "knob" and the format "%02d". The name
// must come without its extension, since ".png" is passed separately and would be counted as
// digits.
void RotatableKnob::loadFilmStrip()
{
    // Set before the early return below, so the frame range follows NumFrames even while no film
    // strip can be loaded.
    knob.setFrameRange (0, (int) node[Ids::NumFrames] - 1);
    const auto path = node[Ids::FilmStripPath].toString();
    juce::StringArray parts;
    parts.addTokens (node[Ids::FilmStripFileName].toString(), "_", "");
    // Path and name are separate attributes that arrive one at a time. Until there is a path and a
    // name with an underscore, the knob keeps the film strip it has.
    if (parts.size() < 2 || path.isEmpty())
        return;
    const auto format = "%0" + juce::String (parts[parts.size() - 1].length()) + "d";
    knob.setFilmStrip (path, parts[0], format, ".png", resourceManager->getImageLoader());
}

} // namespace Zo::PimLayout::Wrappers::Pim
