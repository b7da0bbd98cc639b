#include "toolkit/layout/product/ProductSkin.h"

namespace Zo::Tools::Facewright
{

juce::Array<juce::Identifier> MyCustomFactory::getPaintFunctionNames (const juce::ValueTree& element)
{
    const auto type = element.getType();
    if (type == juce::Identifier ("PimLambdaButton"))
        return { "LambdaButtonGlowPainter", "LambdaButtonArrowQel3", "LambdaButtonNextBackQel3",
                 "LambdaImageButtonQel3", "LambdaButton", "LambdaTopButton" };
    if (type == juce::Identifier ("PimLambdaComponent"))
        return { "LambdaComponentPainter", "LambdaComponentSvg" };
    if (type == juce::Identifier ("PimLambdaSlider"))
        return { "LambdaSliderPainter", "LambdaSliderPainterQel3" };
    if (type == juce::Identifier ("PimLambdaMeter"))
        return { "LambdaMeter", "LambdaMeterImage", "LambdaMeterDynamicRange" };
    return {};
}

namespace
{
    template <typename Painter>
    std::unique_ptr<Zo::PimLayout::Modifiers::Base> make (juce::ValueTree& element, Zo::PimLayout::ResourceManager* rm)
    {
        return std::make_unique<Painter> (element, rm);
    }
} // namespace

std::unique_ptr<Zo::PimLayout::Modifiers::Base> MyCustomFactory::createModifier (juce::ValueTree element,
                                                                                 Zo::PimLayout::ResourceManager* rm)
{
    using Maker = std::unique_ptr<Zo::PimLayout::Modifiers::Base> (*) (juce::ValueTree&, Zo::PimLayout::ResourceManager*);
    static const std::pair<const char*, Maker> painters[] = {
        { "LambdaButtonGlowPainter", make<LambdaButtonGlowPainterModifier> },
        { "LambdaButtonArrowQel3", make<LambdaButtonArrowModifierQel3> },
        { "LambdaButtonNextBackQel3", make<LambdaButtonNextBackModifierQel3> },
        { "LambdaImageButtonQel3", make<LambdaImageButtonModifierQel3> },
        { "LambdaButton", make<LambdaButtonModifier> },
        { "LambdaTopButton", make<LambdaTopButtonModifier> },
        { "LambdaComponentPainter", make<LambdaComponentPainterModifier> },
        { "LambdaComponentSvg", make<LambdaComponentSvgModifier> },
        { "LambdaMeter", make<LambdaMeterModifire> },
        { "LambdaMeterImage", make<LambdaImageMeterModifire> },
        { "LambdaMeterDynamicRange", make<LambdaDynamicRangeMeterModifire> },
        { "LambdaSliderPainter", make<LambdaSliderPainterModifier> },
        { "LambdaSliderPainterQel3", make<LambdaSliderPainterModifierQel3> },
    };
    const auto type = element.getType().toString();
    for (const auto& [name, maker] : painters)
        if (type == name)
            return maker (element, rm);
    return nullptr;
}

void registerCustomFactory()
{
    Zo::PimLayout::Interface::installCustomFactory (std::make_unique<MyCustomFactory>());
}

} // namespace Zo::Tools::Facewright
