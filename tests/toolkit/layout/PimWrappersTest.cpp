/*
 * Checks how attributes of a panel description reach the live widgets, first as plain settings of
 * a button, then as the choice of a painter through PaintFunction. The tests build a panel from
 * XML text, look up a component and its node by Id, edit the node and read back the component or
 * its rendering. There is no explicit refresh between an edit and the check, so the link from node
 * to component has to be live. The painter test installs its factory before the panel is built,
 * because the painter of an element is already chosen while building.
 */
#include "tests/toolkit/layout/LayoutTestSupport.h"
#include "toolkit/layout/LayoutIds.h"

using namespace Zo::Testing::Layout;
namespace Ids = Zo::PimLayout::Ids;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

using PimWrappers = LayoutTest;
} // namespace

TEST_F (PimWrappers, LambdaButtonSettings)
{
    BuiltPanel p (R"(<Panel><PimLambdaButton Id="B" Toggled="1" RadioGroupId="4" RadioGroupValue="2" ClickingToggleState="0"/></Panel>)");
    auto* button = p.get<Zo::Pim::LambdaButton> ("B");
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (button->getToggleState());
    EXPECT_FALSE (button->getClickingTogglesState());
    EXPECT_EQ (button->getRadioGroupId(), 4);
    // The group value has no getter of its own here; it is read from the component's property set,
    // where it is stored as a var.
    EXPECT_EQ ((int) button->getProperties()["Value"], 2);
    EXPECT_FALSE (button->isRightClickEnabled());

    struct Case
    {
        bool left, top, right, bottom;
        // The sum of JUCE's edge flags: left 1, right 2, top 4, bottom 8. Left with top gives 5,
        // right with bottom 10.
        int edges;
    };
    auto node = p.builder.getNode ("B");
    for (const auto& c : { Case { true, true, false, false, 5 }, Case { false, false, true, true, 10 },
                           Case { true, false, true, false, 3 }, Case { false, false, false, false, 0 } })
    {
        // The same button serves all four cases, so each case writes all four flags; the last one
        // also shows that flags are cleared again.
        node.setProperty (Ids::ConnectedOnLeft, c.left, nullptr);
        node.setProperty (Ids::ConnectedOnTop, c.top, nullptr);
        node.setProperty (Ids::ConnectedOnRight, c.right, nullptr);
        node.setProperty (Ids::ConnectedOnBottom, c.bottom, nullptr);
        EXPECT_EQ (button->getConnectedEdgeFlags(), c.edges);
    }
}

TEST_F (PimWrappers, PaintFunctionPicksTheCustomFactorysPainters)
{
    auto& factory = installTestFactory();
    // PaintFunction counts from 1 within the list of the element's own type: 1 is RedPainter for
    // the button but BluePainter for the component.
    factory.paintNames["PimLambdaButton"] = { "RedPainter", "BluePainter" };
    factory.paintNames["PimLambdaComponent"] = { "BluePainter" };

    BuiltPanel p (R"(<Panel><PimLambdaButton Id="B" Width="6" Height="6"/><PimLambdaComponent Id="C" Width="6" Height="6" PaintFunction="1"/></Panel>)");
    auto* button = p.builder.getComponent ("B");
    auto node = p.builder.getNode ("B");
    const auto colour = [] (juce::Component* c) { return render (*c).getPixelAt (3, 3); };

    // 0 on a fresh element: nothing happens.
    EXPECT_EQ (node.getNumChildren(), 0);
    EXPECT_EQ (colour (button).getAlpha(), 0);
    EXPECT_EQ (colour (p.builder.getComponent ("C")), juce::Colours::blue);
    EXPECT_EQ (p.builder.getNode ("C").getChild (0).getType().toString(), "BluePainter");

    // 1 then 0: installed, then removed with its child; default painting.
    node.setProperty (Ids::PaintFunction, 1, nullptr);
    EXPECT_EQ (colour (button), juce::Colours::red);
    ASSERT_EQ (node.getNumChildren(), 1);
    node.setProperty (Ids::PaintFunction, 0, nullptr);
    EXPECT_EQ (node.getNumChildren(), 0);
    EXPECT_EQ (colour (button).getAlpha(), 0);
    EXPECT_EQ (factory.liveModifiers, 1); // the component's

    // 1 then 2: both painters stay, the second paints.
    node.setProperty (Ids::PaintFunction, 1, nullptr);
    node.setProperty (Ids::PaintFunction, 2, nullptr);
    ASSERT_EQ (node.getNumChildren(), 2);
    EXPECT_EQ (node.getChild (0).getType().toString(), "RedPainter");
    EXPECT_EQ (node.getChild (1).getType().toString(), "BluePainter");
    EXPECT_EQ (colour (button), juce::Colours::blue);
    // Two on the button, as the first painter is kept, and one on the component.
    EXPECT_EQ (factory.liveModifiers, 3);

    // 7, past the list: nothing changes, nothing is added.
    node.setProperty (Ids::PaintFunction, 7, nullptr);
    EXPECT_EQ (node.getNumChildren(), 2);
    EXPECT_EQ (colour (button), juce::Colours::blue);
    EXPECT_EQ (factory.liveModifiers, 3);
}

TEST_F (PimWrappers, PaintFunctionWithoutACustomFactoryDoesNothing)
{
    BuiltPanel p (R"(<Panel><PimLambdaComponent Id="C" Width="6" Height="6" PaintFunction="2"/></Panel>)");
    EXPECT_EQ (p.builder.getNode ("C").getNumChildren(), 0);
    p.builder.getNode ("C").setProperty (Ids::PaintFunction, 0, nullptr);
    EXPECT_EQ (render (*p.builder.getComponent ("C")).getPixelAt (3, 3).getAlpha(), 0);
}
