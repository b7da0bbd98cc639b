/*
 * Turns element types into wrappers, modifiers and designer rows. Each creating function asks the
 * installed custom factory first and goes on to the built-in maps only when it gets null, so a
 * factory can replace a built-in type by answering for its name. The built-in widget types live in
 * one table, which serves creation, the palette lists and isBuiltInWidgetType alike. The factory
 * sits in one process-wide slot that is read afresh on every call, so installing another one
 * affects only later calls.
 */
#include "toolkit/layout/WrapperFactory.h"

#include "toolkit/layout/BuiltInModifiers.h"
#include "toolkit/layout/JuceWrappers.h"
#include "toolkit/layout/LayoutIds.h"
#include "toolkit/layout/PimButtonWrappers.h"
#include "toolkit/layout/PimComboBox.h"
#include "toolkit/layout/PimMeterWrappers.h"
#include "toolkit/layout/PimSliderWrappers.h"
#include "toolkit/layout/PimWrappers.h"
#include "toolkit/layout/PropertyComponentRules.h"

namespace Zo::PimLayout
{
namespace
{
    // A function-local static is built on first use, so the slot works even when it is reached
    // during static initialisation.
    std::unique_ptr<Interface::CustomFactory>& slot()
    {
        static std::unique_ptr<Interface::CustomFactory> factory;
        return factory;
    }

    using WrapperMaker = std::unique_ptr<Wrappers::Base> (*) (juce::ValueTree, ResourceManager*);

    // Gives every wrapper class a plain function of the same signature, so that its address fits
    // the table. The class needs a constructor taking the element and the resource manager.
    template <typename Wrapper>
    std::unique_ptr<Wrappers::Base> make (juce::ValueTree element, ResourceManager* rm)
    {
        return std::make_unique<Wrapper> (std::move (element), rm);
    }

    // The identifiers are held by reference: filling the table binds them without reading their
    // values, and they must outlive it. A new widget type needs one row here to be created and
    // listed.
    struct BuiltInType
    {
        const juce::Identifier& category;
        const juce::Identifier& type;
        WrapperMaker maker;
    };

    namespace J = Wrappers::Juce;
    namespace P = Wrappers::Pim;

    // In the order the designer's palette lists them.
    const BuiltInType builtInTypes[] = {
        { Ids::Juce, Ids::ImageComponent, make<J::ImageComponent> },
        { Ids::Juce, Ids::ComboBox, make<J::ComboBox> },
        { Ids::Juce, Ids::HyperlinkButton, make<J::HyperlinkButton> },
        { Ids::Juce, Ids::ImageButton, make<J::ImageButton> },
        { Ids::Juce, Ids::Label, make<J::Label> },
        { Ids::Juce, Ids::Slider, make<J::Slider> },
        { Ids::Juce, Ids::TextButton, make<J::TextButton> },
        { Ids::Juce, Ids::ToggleButton, make<J::ToggleButton> },
        { Ids::Pim, Ids::PimImageButton, make<P::ImageButton> },
        { Ids::Pim, Ids::PimLambdaButton, make<P::LambdaButton> },
        { Ids::Pim, Ids::PimLambdaComponent, make<P::LambdaComponent> },
        { Ids::Pim, Ids::PimLambdaSlider, make<P::LambdaSlider> },
        { Ids::Pim, Ids::PimKnob, make<P::Knob> },
        { Ids::Pim, Ids::PimSlider, make<P::Slider> },
        { Ids::Pim, Ids::PimCentredLabel, make<P::CentredLabel> },
        { Ids::Pim, Ids::PimAnalogMeter, make<P::AnalogMeter> },
        { Ids::Pim, Ids::PimLedMeterPeak, make<P::LedMeterPeakWrapper> },
        { Ids::Pim, Ids::PimMeterPeak, make<P::MeterPeak> },
        { Ids::Pim, Ids::PimLambdaMeter, make<P::LambdaMeter> },
        { Ids::Pim, Ids::PimDragButton, make<P::DragButton> },
        { Ids::Pim, Ids::PimMultipleStatesImageButton, make<P::MultipleStatesImageButton> },
        { Ids::Pim, Ids::PimComboBox, make<P::PimComboBox> },
        { Ids::Pim, Ids::PimRotatableKnob, make<P::RotatableKnob> },
        { Ids::Pim, Ids::PimTunerOscilloscope, make<P::TunerOscilloscope> },
        { Ids::Pim, Ids::PimTunerSeismograph, make<P::TunerSeismograph> },
        { Ids::Pim, Ids::PimSlicerButton, make<P::SlicerButton> },
        { Ids::Pim, Ids::PimSlicerSlider, make<P::SlicerSlider> },
        { Ids::Pim, Ids::PimDelayGraph, make<P::DelayGraph> },
        { Ids::Pim, Ids::PimWaveDisplayer, make<P::WaveDisplayer> },
    };
} // namespace

namespace Interface
{
    void installCustomFactory (std::unique_ptr<CustomFactory> factory)
    {
        // The new factory is stored before the old one is deleted. Wrappers and modifiers made
        // earlier stay with their owners.
        slot() = std::move (factory);
    }

    CustomFactory* getCustomFactory() noexcept
    {
        return slot().get();
    }
} // namespace Interface

std::unique_ptr<Wrappers::Base> createWrapper (juce::ValueTree element, ResourceManager* rm)
{
    // The factory gets a copy of the handle, not of the data, so the element is still usable for
    // the table search if it declines. Anything it wrote to the node before declining stays there.
    if (auto* custom = Interface::getCustomFactory())
        if (auto wrapper = custom->createWrapper (element, rm))
            return wrapper;

    for (const auto& t : builtInTypes)
        if (element.getType() == t.type)
            return t.maker (std::move (element), rm);
    return nullptr;
}

std::unique_ptr<Modifiers::Base> createModifier (juce::ValueTree element, ResourceManager* rm)
{
    if (auto* custom = Interface::getCustomFactory())
        if (auto modifier = custom->createModifier (element, rm))
            return modifier;

    return Modifiers::createBuiltInModifier (std::move (element), rm);
}

juce::Array<juce::Identifier> getWidgetCategories()
{
    juce::Array<juce::Identifier> categories { Ids::Juce, Ids::Pim };
    // The lists are joined without removing duplicates: a factory that also names "Juce" makes it
    // appear twice.
    if (auto* custom = Interface::getCustomFactory())
        categories.addArray (custom->getWidgetCategories());
    return categories;
}

juce::Array<juce::Identifier> getWidgetTypes (const juce::Identifier& category)
{
    if (auto* custom = Interface::getCustomFactory())
    {
        auto types = custom->getWidgetTypes (category);
        // A non-empty answer replaces the built-in list and is not merged with it. A factory
        // returning one type for "Juce" hides the eight built-in ones from the list, although
        // createWrapper still builds them.
        if (! types.isEmpty())
            return types;
    }
    juce::Array<juce::Identifier> types;
    for (const auto& t : builtInTypes)
        if (t.category == category)
            types.add (t.type);
    return types;
}

juce::Array<juce::Identifier> getPaintFunctionNames (const juce::ValueTree& element)
{
    // There is no built-in fallback, so without a factory applyPaintIndex finds no painter for any
    // index.
    if (auto* custom = Interface::getCustomFactory())
        return custom->getPaintFunctionNames (element);
    return {};
}

bool isBuiltInWidgetType (const juce::Identifier& type)
{
    // Looks at the table only, so the answer stays true for a type whose wrapper the custom
    // factory supplies.
    for (const auto& t : builtInTypes)
        if (type == t.type)
            return true;
    return false;
}

PropertyComponents::Base* createPropertyComponent (juce::ValueTree element, const juce::Identifier& property)
{
    // The factory comes before the panel test, so it can supply rows for the panel root as well.
    if (auto* custom = Interface::getCustomFactory())
        if (auto* row = custom->createPropertyComponent (element, property))
            return row;

    static const juce::Identifier panel ("Panel");
    if (element.hasType (panel))
        return new PropertyComponents::String (std::move (element), property, {});
    return PropertyComponents::createBuiltInPropertyComponent (std::move (element), property);
}

PropertyComponents::Base* createModifierPropertyComponent (juce::ValueTree element, const juce::Identifier& property)
{
    if (auto* custom = Interface::getCustomFactory())
        if (auto* row = custom->createModifierPropertyComponent (element, property))
            return row;

    return PropertyComponents::createBuiltInModifierPropertyComponent (std::move (element), property);
}

} // namespace Zo::PimLayout
