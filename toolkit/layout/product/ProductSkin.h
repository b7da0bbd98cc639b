#pragma once

#include "toolkit/layout/ModifierBase.h"
#include "toolkit/layout/WrapperFactory.h"

namespace Zo::Tools::Facewright
{

/** The product's skin for the layout runtime: no widget types of its own,
    only the painters that "PaintFunction" selects on the four lambda
    widgets. Holds nothing. */
class MyCustomFactory : public Zo::PimLayout::Interface::CustomFactory
{
public:
    juce::Array<juce::Identifier> getWidgetCategories() override { return {}; }
    juce::Array<juce::Identifier> getWidgetTypes (const juce::Identifier&) override { return {}; }
    /** The painter names of the node's element type; their order is what
        "PaintFunction" 1, 2, ... means in stored panels. */
    juce::Array<juce::Identifier> getPaintFunctionNames (const juce::ValueTree& element) override;
    std::unique_ptr<Zo::PimLayout::Wrappers::Base> createWrapper (juce::ValueTree, Zo::PimLayout::ResourceManager*) override
    {
        return nullptr;
    }
    /** A painter for a modifier element named after it, its missing
        attributes written first; null for any other name. */
    std::unique_ptr<Zo::PimLayout::Modifiers::Base> createModifier (juce::ValueTree modifierElement,
                                                                    Zo::PimLayout::ResourceManager* resourceManager) override;
    Zo::PimLayout::PropertyComponents::Base* createPropertyComponent (juce::ValueTree, const juce::Identifier&) override
    {
        return nullptr;
    }
    /** The designer row of a painter's attribute; null for attributes a
        painter does not declare and for any node that is not a painter. */
    Zo::PimLayout::PropertyComponents::Base* createModifierPropertyComponent (juce::ValueTree modifierElement,
                                                                              const juce::Identifier& property) override;
};

/** Installs a new MyCustomFactory in the runtime's one slot, deleting the
    factory there before. Message thread. */
void registerCustomFactory();

using ModifierBase = Zo::PimLayout::Modifiers::Base;

// Every painter reads its attributes from its element at each paint; only
// fonts, images and drawings are resolved at apply. The constructors write
// the missing attributes' defaults in the order the panels store them.

class LambdaButtonGlowPainterModifier : public ModifierBase
{
public:
    LambdaButtonGlowPainterModifier (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm);
    void apply (juce::Component* component) override;
};

class LambdaButtonArrowModifierQel3 : public ModifierBase
{
public:
    LambdaButtonArrowModifierQel3 (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm);
    void apply (juce::Component* component) override;
};

class LambdaButtonNextBackModifierQel3 : public ModifierBase
{
public:
    LambdaButtonNextBackModifierQel3 (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm);
    void apply (juce::Component* component) override;
};

class LambdaImageButtonModifierQel3 : public ModifierBase
{
public:
    LambdaImageButtonModifierQel3 (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm);
    void apply (juce::Component* component) override;
};

class LambdaButtonModifier : public ModifierBase
{
public:
    LambdaButtonModifier (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm);
    void apply (juce::Component* component) override;
};

class LambdaTopButtonModifier : public ModifierBase
{
public:
    LambdaTopButtonModifier (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm);
    void apply (juce::Component* component) override;
};

class LambdaComponentPainterModifier : public ModifierBase
{
public:
    LambdaComponentPainterModifier (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm);
    void apply (juce::Component* component) override;
};

class LambdaComponentSvgModifier : public ModifierBase
{
public:
    LambdaComponentSvgModifier (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm);
    void apply (juce::Component* component) override;
};

class LambdaMeterModifire : public ModifierBase
{
public:
    LambdaMeterModifire (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm);
    void apply (juce::Component* component) override;
};

class LambdaImageMeterModifire : public ModifierBase
{
public:
    LambdaImageMeterModifire (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm);
    void apply (juce::Component* component) override;
};

class LambdaDynamicRangeMeterModifire : public ModifierBase
{
public:
    LambdaDynamicRangeMeterModifire (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm);
    void apply (juce::Component* component) override;
};

class LambdaSliderPainterModifier : public ModifierBase
{
public:
    LambdaSliderPainterModifier (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm);
    void apply (juce::Component* component) override;
};

class LambdaSliderPainterModifierQel3 : public ModifierBase
{
public:
    LambdaSliderPainterModifierQel3 (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm);
    void apply (juce::Component* component) override;
};

} // namespace Zo::Tools::Facewright
