#pragma once

#include "toolkit/widgets/labels/DynamicLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <type_traits>

namespace Zo::Pim
{

/** What every DynamicSlider has apart from its control class: the value
    label beside it and whether that label is shown. The "PimDynamicSlider"
    modifier works through this. Message thread only. */
class DynamicSliderLabel
{
public:
    virtual ~DynamicSliderLabel() = default;

    DynamicLabelHandler& getLabelHandler() noexcept { return labelHandler; }
    bool isLabelVisible() const noexcept { return labelVisible; }
    void setLabelVisible (bool visible) noexcept { labelVisible = visible; }
    int getThumbBeingDraggedForLabel() const noexcept { return thumbBeingDragged; }

protected:
    DynamicLabelHandler labelHandler;
    bool labelVisible = true;
    int thumbBeingDragged = 0;
};

/** A toolkit slider control T (Knob, Slider, LambdaSlider) whose value is
    shown in a label beside it instead of T's own text box. The label shows
    the thumb being dragged of a two-value slider, and text typed into it
    sets that thumb. Message thread only. */
template <typename T>
class DynamicSlider : public T,
                      public DynamicSliderLabel,
                      public DynamicLabelHandler::Source
{
public:
    explicit DynamicSlider (const juce::String& name = {})
        : DynamicSlider (name, std::is_constructible<T, const juce::String&> {})
    {
    }

    ~DynamicSlider() override
    {
        labelHandler.detach();
    }

    void startedDragging() override
    {
        T::startedDragging();
        thumbBeingDragged = this->getThumbBeingDragged();
        labelHandler.dragStarted();
    }

    void valueChanged() override
    {
        T::valueChanged();
        labelHandler.valueChanged();
    }

    void textEdited (juce::Label& valueLabel) override
    {
        const auto v = T::getValueFromText (valueLabel.getText());
        if (! isTwoValue())
            this->setValue (v, juce::sendNotificationSync);
        else if (thumbBeingDragged == 2)
            this->setMaxValue (v, juce::sendNotificationSync, false);
        else
            this->setMinValue (v, juce::sendNotificationSync, false);
    }

    juce::String getValueText() override
    {
        double v = this->getValue();
        if (isTwoValue())
            v = thumbBeingDragged == 2 ? this->getMaxValue() : this->getMinValue();
        return T::getTextFromValue ((double) (float) v);
    }

private:
    bool isTwoValue() const
    {
        const auto style = this->getSliderStyle();
        return style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical;
    }

    // Knob and Slider take their name; LambdaSlider takes none.
    DynamicSlider (const juce::String& name, std::true_type) : T (name) { initialise (name); }
    DynamicSlider (const juce::String& name, std::false_type) : T() { initialise (name); }

    void initialise (const juce::String& name)
    {
        this->setName (name);
        // The value label replaces T's own text box.
        this->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        labelHandler.setSource (this);
    }
};

} // namespace Zo::Pim
