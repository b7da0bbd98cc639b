/*
 * Tests how element type names turn into wrappers, widgets and modifiers, and how an installed
 * custom factory changes the answers. A table pairs built-in type names with two checks, one on
 * the wrapper's class and one on the class of its component. Further tests cover the type lists
 * per category, the fallback to built-ins when the custom factory declines, and the factory's
 * lifetime. The installed factory is global state, so it has to be in place before a panel is
 * built or a list is asked for.
 */
#include "tests/toolkit/layout/LayoutTestSupport.h"
#include "toolkit/layout/JuceWrappers.h"
#include "toolkit/layout/LayoutIds.h"
#include "toolkit/layout/PimButtonWrappers.h"
#include "toolkit/layout/PimComboBox.h"
#include "toolkit/layout/PimMeterWrappers.h"
#include "toolkit/layout/PimSliderWrappers.h"
#include "toolkit/layout/PimWrappers.h"
#include "toolkit/layout/PropertyComponents.h"

using namespace Zo::Testing::Layout;
namespace Ids = Zo::PimLayout::Ids;
namespace J = Zo::PimLayout::Wrappers::Juce;
namespace P = Zo::PimLayout::Wrappers::Pim;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

using Factory = LayoutTest;

// The two checks work on base pointers, so cases for unrelated classes fit in one vector.
struct TypeCase
{
    const char* type;
    std::function<bool (Wrappers::Base*)> isWrapper;
    std::function<bool (juce::Component*)> isWidget;
};

// W is the wrapper class and C the widget class. dynamic_cast accepts subclasses too, so
// PimComboBox, checked against juce::ComboBox, passes with a class derived from it. The name is
// kept as a pointer, so pass a string literal.
template <typename W, typename C>
TypeCase typeCase (const char* name)
{
    return { name,
             [] (Wrappers::Base* w) { return dynamic_cast<W*> (w) != nullptr; },
             [] (juce::Component* c) { return dynamic_cast<C*> (c) != nullptr; } };
}

// A new built-in type needs a line here, a new total in the first test and its place in the
// ordered lists further down.
std::vector<TypeCase> builtInTypes()
{
    return {
        typeCase<J::ImageComponent, J::OpenGLAwareImageComponent> ("ImageComponent"),
        typeCase<J::ComboBox, juce::ComboBox> ("ComboBox"),
        typeCase<J::HyperlinkButton, juce::HyperlinkButton> ("HyperlinkButton"),
        typeCase<J::ImageButton, J::RightClickAwareImageButton> ("ImageButton"),
        typeCase<J::Label, juce::Label> ("Label"),
        typeCase<J::Slider, juce::Slider> ("Slider"),
        typeCase<J::TextButton, juce::TextButton> ("TextButton"),
        typeCase<J::ToggleButton, juce::ToggleButton> ("ToggleButton"),
        typeCase<P::ImageButton, Zo::Pim::ImageButton> ("PimImageButton"),
        typeCase<P::LambdaButton, Zo::Pim::LambdaButton> ("PimLambdaButton"),
        typeCase<P::LambdaComponent, Zo::Pim::LambdaComponent> ("PimLambdaComponent"),
        typeCase<P::LambdaSlider, Zo::Pim::DynamicSlider<Zo::Pim::LambdaSlider>> ("PimLambdaSlider"),
        typeCase<P::Knob, Zo::Pim::DynamicSlider<Zo::Pim::Knob>> ("PimKnob"),
        typeCase<P::Slider, Zo::Pim::DynamicSlider<Zo::Pim::Slider>> ("PimSlider"),
        typeCase<P::CentredLabel, Zo::Pim::CentredLabel> ("PimCentredLabel"),
        typeCase<P::AnalogMeter, Zo::Pim::AnalogMeter> ("PimAnalogMeter"),
        typeCase<P::LedMeterPeakWrapper, Zo::Pim::LedMeterPeak> ("PimLedMeterPeak"),
        typeCase<P::MeterPeak, Zo::Pim::MeterPeak> ("PimMeterPeak"),
        typeCase<P::LambdaMeter, Zo::Pim::LambdaMeter> ("PimLambdaMeter"),
        typeCase<P::DragButton, Zo::Pim::DragButton> ("PimDragButton"),
        typeCase<P::MultipleStatesImageButton, Zo::Pim::MultipleStatesImageButton> ("PimMultipleStatesImageButton"),
        typeCase<P::PimComboBox, juce::ComboBox> ("PimComboBox"),
        typeCase<P::RotatableKnob, Zo::Pim::RotatableKnob> ("PimRotatableKnob"),
        typeCase<P::TunerOscilloscope, Zo::Pim::TunerOscilloscope> ("PimTunerOscilloscope"),
        typeCase<P::TunerSeismograph, Zo::Pim::TunerSeismograph> ("PimTunerSeismograph"),
        typeCase<P::SlicerButton, Zo::Pim::SlicerButton> ("PimSlicerButton"),
        typeCase<P::SlicerSlider, Zo::Pim::SlicerSlider> ("PimSlicerSlider"),
        typeCase<P::DelayGraph, Zo::Pim::DelayGraph> ("PimDelayGraph"),
        typeCase<P::WaveDisplayer, Zo::Pim::WaveDisplayer> ("PimWaveDisplayer"),
    };
}
} // namespace

TEST_F (Factory, BuiltInTypesGiveTheirWrapperAndWidget)
{
    // Locals are destroyed in reverse order, so the builder goes before the tree, the parent and
    // the resources it was set up with.
    TestResources res;
    juce::Component parent;
    auto tree = parsePanel ("<Panel/>");
    Interface::Builder builder (&parent, tree);
    res.configure (builder);

    // 8 Juce types plus 21 Pim types. Without the fixed total, a line lost from the table would go
    // unnoticed, since the loop checks just what it is given.
    ASSERT_EQ (builtInTypes().size(), 29u);
    for (const auto& c : builtInTypes())
    {
        // A lone node without attributes or a parent is enough to make a wrapper; the builder's
        // build is not called.
        auto wrapper = createWrapper (juce::ValueTree (c.type), &builder);
        ASSERT_NE (wrapper, nullptr) << c.type;
        EXPECT_TRUE (c.isWrapper (wrapper.get())) << c.type;
        EXPECT_TRUE (c.isWidget (wrapper->getComponent())) << c.type;
        EXPECT_EQ (wrapper->getNode().getType().toString(), c.type);
    }
    // Names are compared exactly.
    EXPECT_EQ (createWrapper (juce::ValueTree ("pimcombobox"), &builder), nullptr);
    // Panel is the tag of the root that holds the elements, so it gets no wrapper.
    EXPECT_EQ (createWrapper (juce::ValueTree ("Panel"), &builder), nullptr);
    EXPECT_EQ (createModifier (juce::ValueTree ("pimdynamicslider"), &builder), nullptr);
}

TEST_F (Factory, BuiltInListsInTableOrder)
{
    EXPECT_EQ (getWidgetCategories(), (juce::Array<juce::Identifier> { "Juce", "Pim" }));
    juce::StringArray juceTypes, pimTypes;
    for (auto& t : getWidgetTypes ("Juce"))
        juceTypes.add (t.toString());
    for (auto& t : getWidgetTypes ("Pim"))
        pimTypes.add (t.toString());
    EXPECT_EQ (juceTypes.joinIntoString (" "),
               "ImageComponent ComboBox HyperlinkButton ImageButton Label Slider TextButton ToggleButton");
    EXPECT_EQ (pimTypes.joinIntoString (" "),
               "PimImageButton PimLambdaButton PimLambdaComponent PimLambdaSlider PimKnob PimSlider PimCentredLabel "
               "PimAnalogMeter PimLedMeterPeak PimMeterPeak PimLambdaMeter PimDragButton PimMultipleStatesImageButton "
               "PimComboBox PimRotatableKnob PimTunerOscilloscope PimTunerSeismograph PimSlicerButton PimSlicerSlider "
               "PimDelayGraph PimWaveDisplayer");
    EXPECT_TRUE (getWidgetTypes ("Other").isEmpty());
    EXPECT_TRUE (getPaintFunctionNames (juce::ValueTree ("PimLambdaButton")).isEmpty());
    // Without a custom factory the runtime's own editor tables answer
    // (PropertyComponentsTest); unknown types get none.
    EXPECT_EQ (std::unique_ptr<PropertyComponents::Base> (createPropertyComponent (juce::ValueTree ("Other"), Ids::LabelText)),
               nullptr);
    // The result is a raw pointer that the caller owns; the unique_ptr deletes it if an editor
    // comes back after all.
    EXPECT_EQ (std::unique_ptr<PropertyComponents::Base> (
                   createModifierPropertyComponent (juce::ValueTree ("OtherModifier"), Ids::LabelColor)),
               nullptr);
}

TEST_F (Factory, TheCustomFactoryIsAskedFirstAndDeclinesWithNothing)
{
    // Works like the built-in Label wrapper but has a type of its own, so a dynamic_cast can tell
    // which factory made it.
    struct MarkedLabel : J::Label
    {
        using J::Label::Label;
    };
    auto& factory = installTestFactory();
    factory.categories = { "Product" };
    factory.types["Pim"] = {};
    factory.types["Product"] = { "Gizmo" };
    factory.types["Juce"] = { "Label" };
    // The return type is spelled out because the two returns differ, a unique_ptr to MarkedLabel
    // and a nullptr, and no common type could be deduced. Null declines the element, which is how
    // TextButton below still gets its built-in wrapper.
    factory.wrapperMaker = [] (juce::ValueTree e, ResourceManager* rm) -> std::unique_ptr<Wrappers::Base> {
        if (e.hasType ("Label"))
            return std::make_unique<MarkedLabel> (e, rm);
        return nullptr;
    };

    BuiltPanel p (R"(<Panel><Label Id="L"/><TextButton Id="T"/><RedPainter Id="R"/></Panel>)");
    EXPECT_NE (dynamic_cast<MarkedLabel*> (p.builder.getWrapper ("L")), nullptr);
    EXPECT_NE (dynamic_cast<J::TextButton*> (p.builder.getWrapper ("T")), nullptr);
    EXPECT_FALSE (p.builder.contains ("R")); // a modifier type is no widget

    EXPECT_EQ (getWidgetCategories(), (juce::Array<juce::Identifier> { "Juce", "Pim", "Product" }));
    EXPECT_EQ (getWidgetTypes ("Pim").size(), 21); // an empty answer keeps the built-in list
    // An answer that is not empty replaces the built-in list instead of adding to it, so Juce
    // shrinks from 8 names to 1. The lists do not limit creation: the TextButton above was made
    // although it is not listed.
    EXPECT_EQ (getWidgetTypes ("Juce"), (juce::Array<juce::Identifier> { "Label" }));
    EXPECT_EQ (getWidgetTypes ("Product"), (juce::Array<juce::Identifier> { "Gizmo" }));
    EXPECT_NE (createModifier (juce::ValueTree ("RedPainter"), &p.builder), nullptr);
}

TEST_F (Factory, InstallingAFactoryDeletesTheOneBefore)
{
    int firstDeleted = 0, secondDeleted = 0;
    auto& first = installTestFactory (&firstDeleted);
    first.types["Juce"] = { "First" };
    // This call deletes the first factory, so the reference "first" dangles from here on and must
    // not be used.
    auto& second = installTestFactory (&secondDeleted);
    EXPECT_EQ (firstDeleted, 1);
    EXPECT_EQ (Interface::getCustomFactory(), &second);
    // Back to the 8 built-in names: the list set on the first factory went with it, and the second
    // has none for Juce.
    EXPECT_EQ (getWidgetTypes ("Juce").size(), 8);
    // Null uninstalls and deletes the current factory. This has to happen while the counter, a
    // local of this test, is alive, since the deletion writes to it.
    Interface::installCustomFactory (nullptr);
    EXPECT_EQ (secondDeleted, 1);
    EXPECT_EQ (Interface::getCustomFactory(), nullptr);
}
