#pragma once

#include "toolkit/layout/ModifierBase.h"
#include "toolkit/widgets/sliders/GenericKnobLookAndFeel.h"
#include "toolkit/widgets/sliders/Slider.h"

#include <memory>

namespace Zo::PimLayout::Modifiers
{

/** The built-in modifier for an element of type "PimKnobLookAndFeel",
    "PimSliderLookAndFeel" or "PimDynamicSlider"; null for any other type. */
std::unique_ptr<Base> createBuiltInModifier (juce::ValueTree modifierElement, ResourceManager* resourceManager);

/** Gives a knob a film-strip look: numbered frame pictures, a range of
    numbers or a list of them, reloaded on any attribute change and when the
    image loader has sharper pictures. */
class PimKnobLookAndFeel : public Base,
                           public Zo::Pim::ImageLoader::Listener
{
public:
    PimKnobLookAndFeel (juce::ValueTree modifierElement, ResourceManager* resourceManager);
    ~PimKnobLookAndFeel() override;

    void apply (juce::Component* component) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { reloadFrames(); }
    void imagesChanged() override { reloadFrames(); }
    void reloadFrames();

    Zo::Pim::KnobImageLookAndFeel& getLookAndFeel() noexcept { return *lookAndFeel; }

private:
    std::unique_ptr<Zo::Pim::KnobImageLookAndFeel> lookAndFeel = std::make_unique<Zo::Pim::KnobImageLookAndFeel>();
    juce::Component::SafePointer<juce::Component> component;
    const juce::String extension { ".png" };
};

/** Draws a linear slider's thumb as a picture of a given size. */
class PimSliderLookAndFeel : public Base,
                             public Zo::Pim::ImageLoader::Listener
{
public:
    PimSliderLookAndFeel (juce::ValueTree modifierElement, ResourceManager* resourceManager);
    ~PimSliderLookAndFeel() override;

    void apply (juce::Component* component) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void imagesChanged() override { reloadImage(); }
    void reloadImage();

    Zo::Pim::SliderImageLookAndFeel& getLookAndFeel() noexcept { return *lookAndFeel; }

private:
    std::unique_ptr<Zo::Pim::SliderImageLookAndFeel> lookAndFeel = std::make_unique<Zo::Pim::SliderImageLookAndFeel>();
    juce::Component::SafePointer<juce::Component> component;
    const juce::String extension { ".png" };
};

/** Places and styles the value label of a DynamicSlider; inert on any
    other component. */
class PimDynamicSlider : public Base,
                         public juce::ComponentListener
{
public:
    PimDynamicSlider (juce::ValueTree modifierElement, ResourceManager* resourceManager);
    ~PimDynamicSlider() override;

    void apply (juce::Component* component) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void componentParentHierarchyChanged (juce::Component& component) override;

private:
    void updateLabelOffset();

    juce::Component::SafePointer<juce::Component> component;
};

} // namespace Zo::PimLayout::Modifiers
