/*
 * Connects a set of painters to the layout runtime purely through names. getPaintFunctionNames
 * offers the names that fit a widget type, createModifier turns an element bearing such a name
 * into a painter object, and createModifierPropertyComponent chooses the editing row for one
 * attribute of it. The three share no state, only spelling: a name has to read the same in the
 * name lists, the maker table and painterRules. registerCustomFactory hands an instance to the
 * runtime, which then owns it.
 */
#include "toolkit/layout/product/ProductSkin.h"

#include "toolkit/layout/PropertyComponentRules.h"

namespace Zo::Tools::Facewright
{

// Matches the exact element type; any other type gets an empty list. Each name returned here also
// needs an entry in the table of createModifier, otherwise choosing it yields no painter. Add new
// names at the end of a list, because inserting one shifts the numbers of those behind it.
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
    // Wraps a constructor in a plain function, since C++ cannot take a constructor's address. All
    // instances share one signature, which lets the table in createModifier store them as simple
    // pointers. A painter fits if it derives from the modifier base and can be constructed from an
    // element and a resource manager; rm is passed on unchecked, null included.
    template <typename Painter>
    std::unique_ptr<Zo::PimLayout::Modifiers::Base> make (juce::ValueTree& element, Zo::PimLayout::ResourceManager* rm)
    {
        return std::make_unique<Painter> (element, rm);
    }
} // namespace

// Looks the element's type up in a fixed table and runs the maker beside it. Nothing is
// constructed until a name matches, so an unknown type leaves the element untouched.
std::unique_ptr<Zo::PimLayout::Modifiers::Base> MyCustomFactory::createModifier (juce::ValueTree element,
                                                                                 Zo::PimLayout::ResourceManager* rm)
{
    using Maker = std::unique_ptr<Zo::PimLayout::Modifiers::Base> (*) (juce::ValueTree&, Zo::PimLayout::ResourceManager*);
    // Static, so the table is built on the first call only. It holds just literals and function
    // pointers and is never written afterwards.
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
    // Whole strings are compared, so entries that begin alike do not shadow each other: for
    // "LambdaMeterImage" the entry "LambdaMeter" fails and the next one creates a
    // LambdaImageMeterModifire.
    for (const auto& [name, maker] : painters)
        if (type == name)
            return maker (element, rm);
    return nullptr;
}

namespace
{
    using Zo::PimLayout::PropertyComponents::Kind;
    using Zo::PimLayout::PropertyComponents::Rule;
    constexpr auto colour = Kind::colour;
    constexpr auto checkbox = Kind::checkbox;
    constexpr auto text = Kind::text;

    // Each row gives a painter name, its attributes separated by spaces, and the kind of editor
    // they share; a painter with several kinds therefore has several rows. The spelling must equal
    // the attribute names the painter reads. In the long LambdaTopButton row the compiler joins
    // two literals, so the space before the first closing quote keeps TextPositionY and
    // SVGAlignmentX apart.
    const Rule painterRules[] = {
        { "LambdaButtonGlowPainter", "GlowColor", colour },
        { "LambdaButtonGlowPainter", "Text", text },
        { "LambdaButtonArrowQel3", "Text ArrowX ArrowY FontSize Font ArrowWidth ArrowHeight", text },
        { "LambdaButtonNextBackQel3", "LeftArrow", checkbox },
        { "LambdaButtonNextBackQel3", "Text Font FontSize CornersRadius TextX TextY ArrowX ArrowY ArrowWidth ArrowHeight",
          text },
        { "LambdaImageButtonQel3", "Text TextBelow ImagesFolder FontSize Font ImageNames", text },
        { "LambdaButton", "Text Font FontSize", text },
        { "LambdaTopButton", "SVGAndTextOffColor SVGAndTextOnColor ButtonOffColor ButtonOnColor", colour },
        { "LambdaTopButton", "Text2 MiniRect Rectangle TriangleRight TriangleBottom Triangle", checkbox },
        { "LambdaTopButton",
          "Text InsertText2 Font FontSize SVGPath SVGWidth SVGHeight SVGOffsetX SVGOffsetY TextPositionX TextPositionY "
          "SVGAlignmentX SVGAlignmentY RoundedRectangle",
          text },
        { "LambdaComponentPainter", "StartColor EndColor", colour },
        { "LambdaComponentPainter", "Radial", checkbox },
        { "LambdaComponentSvg", "SVGOffColor SVGOnColor", colour },
        { "LambdaComponentSvg", "SVGPath SVGWidth SVGHeight SVGOffsetX SVGOffsetY SVGAlignmentX SVGAlignmentY", text },
        { "LambdaSliderPainter", "OffTrackColor FillColor TicksColor", colour },
        { "LambdaSliderPainter", "Bipolar", checkbox },
        { "LambdaSliderPainterQel3", "KnobColor OffTrackColor FillColor TicksColor", colour },
        { "LambdaSliderPainterQel3", "InvertDirection TrimQel3 Bipolar", checkbox },
        { "LambdaSliderPainterQel3", "LimitValue1 LimitValue2", text },
        { "LambdaMeter", "LevelTest", checkbox },
        { "LambdaMeter", "LedNumber", text },
        { "LambdaMeterImage", "BackgroundColours", colour },
        { "LambdaMeterImage", "Tick UseImageBackground", checkbox },
        { "LambdaMeterImage", "ImagesFolder ImageNames ImageNames2", text },
        { "LambdaMeterDynamicRange", "ColorMeter", colour },
    };
} // namespace

Zo::PimLayout::PropertyComponents::Base* MyCustomFactory::createModifierPropertyComponent (juce::ValueTree element,
                                                                                           const juce::Identifier& property)
{
    // The rules go first so that colours and checkboxes keep their own editors; the text fallback
    // below would otherwise claim them too. For LambdaComponentPainter, "Radial" is listed as a
    // checkbox, while an attribute without a rule becomes a text row. The result is a bare pointer
    // that nothing here keeps.
    if (auto* row = Zo::PimLayout::PropertyComponents::createFromRules (painterRules, element, property))
        return row;
    // The gradient and slider painters edit every other attribute as text.
    if (element.hasType ("LambdaComponentPainter") || element.hasType ("LambdaSliderPainter"))
        return new Zo::PimLayout::PropertyComponents::String (std::move (element), property, {});
    return nullptr;
}

void registerCustomFactory()
{
    Zo::PimLayout::Interface::installCustomFactory (std::make_unique<MyCustomFactory>());
}

} // namespace Zo::Tools::Facewright
