#pragma once

#include "toolkit/layout/DynamicSlider.h"
#include "toolkit/layout/WrapperBase.h"
#include "toolkit/widgets/sliders/Knob.h"
#include "toolkit/widgets/sliders/LambdaSlider.h"
#include "toolkit/widgets/sliders/RotatableKnob.h"
#include "toolkit/widgets/sliders/Slider.h"

namespace Zo::PimLayout::Wrappers::Pim
{

/** The wrappers of the DynamicSlider widgets: they place the value label
    beside the control when the control joins a parent. */
class DynamicSliderWrapper : public Base
{
public:
    using Base::Base;
    void addToParent (juce::Component* parent, int index) override;
    void removeFromParent (juce::Component* parent) override;

protected:
    virtual Zo::Pim::DynamicSliderLabel& getLabel() = 0;
};

/** "PimLambdaSlider": a slider painted by the selected painter. */
class LambdaSlider : public DynamicSliderWrapper
{
public:
    LambdaSlider (juce::ValueTree element, ResourceManager* resourceManager);
    ~LambdaSlider() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &slider; }

private:
    Zo::Pim::DynamicSliderLabel& getLabel() override { return slider; }

    Zo::Pim::DynamicSlider<Zo::Pim::LambdaSlider> slider;
    juce::ValueTree paintModifierNode;
};

/** "PimKnob": a rotary knob with a film-strip look and a value label. */
class Knob : public DynamicSliderWrapper
{
public:
    Knob (juce::ValueTree element, ResourceManager* resourceManager);
    ~Knob() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &knob; }

private:
    Zo::Pim::DynamicSliderLabel& getLabel() override { return knob; }

    Zo::Pim::DynamicSlider<Zo::Pim::Knob> knob;
};

/** "PimSlider": a linear slider with a thumb picture and a value label. */
class Slider : public DynamicSliderWrapper
{
public:
    Slider (juce::ValueTree element, ResourceManager* resourceManager);
    ~Slider() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &slider; }

private:
    Zo::Pim::DynamicSliderLabel& getLabel() override { return slider; }

    Zo::Pim::DynamicSlider<Zo::Pim::Slider> slider;
};

/** "PimRotatableKnob": a film-strip knob turned by dragging. */
class RotatableKnob : public Base
{
public:
    RotatableKnob (juce::ValueTree element, ResourceManager* resourceManager);
    ~RotatableKnob() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &knob; }

private:
    void loadFilmStrip();

    Zo::Pim::RotatableKnob knob;
};

} // namespace Zo::PimLayout::Wrappers::Pim
