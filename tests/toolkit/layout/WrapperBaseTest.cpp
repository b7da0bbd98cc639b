/*
 * Builds small panels from XML text and checks how a wrapper keeps a JUCE component in step with
 * its ValueTree element. Edits mostly go into the tree first, and the assertions then read the
 * component's visibility, properties or bounds to see whether the change arrived. Written defaults
 * are observed through a separate tree listener, modifiers through the element's children and the
 * factory's count of live objects. The last test follows the designer's path, where bounds go to
 * the element with an undo manager and come back to the component.
 */
#include "tests/toolkit/layout/LayoutTestSupport.h"
#include "toolkit/layout/LayoutIds.h"
#include "toolkit/layout/PropertyComponents.h"

using namespace Zo::Testing::Layout;
namespace Ids = Zo::PimLayout::Ids;

namespace
{
// Nothing reads this constant: its initialiser sets up the GUI environment during static
// initialisation, before the test bodies create components.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

using WrapperBase = LayoutTest;
} // namespace

TEST_F (WrapperBase, CustomPropertiesBecomeComponentPropertiesAsText)
{
    BuiltPanel p (R"(<Panel><Label Id="L"><CustomProperties Key="Volume" Step="0.5"/></Label></Panel>)");
    auto* label = p.builder.getComponent ("L");
    ASSERT_NE (label, nullptr);
    EXPECT_TRUE (label->getProperties()["Step"].isString());
    EXPECT_EQ (label->getProperties()["Step"].toString(), "0.5");
    EXPECT_EQ (label->getProperties()["Key"].toString(), "Volume");

    auto custom = p.builder.getChildNode ("L", Ids::CustomProperties);
    // Written as an int this time, so the string read back shows that the conversion to text also
    // runs for later changes, not just during the build.
    custom.setProperty ("Step", 2, nullptr);
    EXPECT_TRUE (label->getProperties()["Step"].isString());
    EXPECT_EQ (label->getProperties()["Step"].toString(), "2");
}

TEST_F (WrapperBase, CommonAttributesOnChildrenReachTheWidget)
{
    // A child's "Visible" hides the widget although the element's own says
    // 1 (placing the widget reads the element's own again); a bound on a
    // child only re-reads the element's own bounds.
    BuiltPanel p (R"(<Panel>
                       <Label Id="L" X="5" Y="6" Width="70" Height="20" Visible="1"><Extra Visible="1"/></Label>
                     </Panel>)");
    auto* label = p.builder.getComponent ("L");
    EXPECT_TRUE (label->isVisible());

    auto node = p.builder.getNode ("L");
    auto extra = node.getChildWithName ("Extra");
    extra.setProperty (Ids::Visible, 0, nullptr);
    EXPECT_FALSE (label->isVisible());
    // Text works too: a JUCE var holding "yes" converts to true.
    extra.setProperty (Ids::Visible, "yes", nullptr);
    EXPECT_TRUE (label->isVisible());
    // Move the label away by hand first. It would otherwise still sit at (5, 6, 70, 20), and the
    // check could not tell a re-read of the bounds from no reaction. The 99 on the child does not
    // become the label's X.
    label->setBounds (0, 0, 1, 1);
    extra.setProperty (Ids::X, 99, nullptr);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (5, 6, 70, 20));
    node.setProperty (Ids::Width, 40, nullptr);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (5, 6, 40, 20));

    // A child added after the build is not replayed; its later changes are.
    juce::ValueTree late ("Late");
    late.setProperty (Ids::Visible, 0, nullptr);
    node.appendChild (late, nullptr);
    EXPECT_TRUE (label->isVisible());
    late.setProperty (Ids::Visible, false, nullptr); // same value once converted, but a change to the var
    EXPECT_FALSE (label->isVisible());
}

TEST_F (WrapperBase, DefaultsFillOnlyMissingAttributesWithoutTellingTheWrapper)
{
    struct Watcher : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& p) override { heard.add (p.toString()); }
        juce::StringArray heard;
    };
    auto tree = parsePanel (R"(<Panel><Label Id="L" LabelText="Kept"/></Panel>)");
    Watcher watcher;
    auto element = tree.getChild (0);
    // JUCE ties listeners to this ValueTree object rather than to the shared node, so the same
    // object must stay alive and be used for removeListener(). Listening has to start before
    // build(), which is when the missing attributes are written.
    element.addListener (&watcher);
    juce::Component parent;
    Interface::Builder builder (&parent, tree);
    builder.build();

    EXPECT_EQ (element["LabelText"].toString(), "Kept");
    EXPECT_EQ (dynamic_cast<juce::Label*> (builder.getComponent ("L"))->getText(), "Kept");
    // Other listeners hear the defaults written; the kept one is not written.
    EXPECT_TRUE (watcher.heard.contains ("LabelFontSize"));
    EXPECT_FALSE (watcher.heard.contains ("LabelText"));
    element.removeListener (&watcher);
}

TEST_F (WrapperBase, ModifiersAttachToExistingOrNewChildrenAndLeaveWithThem)
{
    auto& factory = installTestFactory();
    BuiltPanel p (R"(<Panel><PimLambdaComponent Id="C" Width="4" Height="4"><RedPainter Painted="0"/></PimLambdaComponent></Panel>)");
    auto* wrapper = p.builder.getWrapper ("C");
    ASSERT_NE (wrapper, nullptr);
    auto& node = wrapper->getNode();

    // An existing child is taken, with its stored settings.
    auto red = wrapper->addModifier ("RedPainter");
    EXPECT_EQ (node.getNumChildren(), 1);
    EXPECT_EQ (red, node.getChild (0));
    EXPECT_EQ ((int) red["Painted"], 0);
    EXPECT_EQ (factory.liveModifiers, 1);
    EXPECT_EQ (render (*wrapper->getComponent()).getPixelAt (1, 1), juce::Colours::red);

    // A missing one is appended, with its defaults.
    auto blue = wrapper->addModifier ("BluePainter");
    ASSERT_EQ (node.getNumChildren(), 2);
    EXPECT_EQ (node.getChild (1), blue);
    EXPECT_TRUE ((bool) blue["Painted"]);
    EXPECT_EQ (factory.liveModifiers, 2);

    // A type nobody knows: an unattached element, nothing attached.
    auto unknown = wrapper->addModifier ("NobodyKnowsMe");
    EXPECT_TRUE (unknown.isValid());
    EXPECT_FALSE (unknown.getParent().isValid());
    EXPECT_EQ (node.getNumChildren(), 2);
    EXPECT_EQ (wrapper->getModifiers().size(), 2);

    wrapper->removeModifier (red);
    EXPECT_EQ (factory.liveModifiers, 1);
    EXPECT_EQ (node.getNumChildren(), 1);
    // red is still a valid handle, since ValueTree nodes are reference counted, but it is no
    // longer a child here. Removing it again must change neither count, and the same goes for
    // unknown, which was not attached at all.
    wrapper->removeModifier (red);
    EXPECT_EQ (factory.liveModifiers, 1);
    EXPECT_EQ (node.getNumChildren(), 1);
    wrapper->removeModifier (unknown);
    EXPECT_EQ (wrapper->getModifiers().size(), 1);
}

TEST_F (WrapperBase, DesignerBoundsOperationsGoThroughTheElement)
{
    BuiltPanel p (R"(<Panel><Label Id="L" X="1" Y="2" Width="3" Height="4"/></Panel>)");
    auto* wrapper = p.builder.getWrapper ("L");
    juce::UndoManager undo;
    wrapper->setBoundsToNode ({ 10, 20, 30, 40 }, &undo);
    EXPECT_EQ (wrapper->getComponent()->getBounds(), juce::Rectangle<int> (10, 20, 30, 40));
    EXPECT_EQ (wrapper->getBoundsFromNode(), juce::Rectangle<int> (10, 20, 30, 40));
    // One undo() restores X, Y, Width and Height together, so the writes belong to a single
    // transaction.
    undo.undo();
    EXPECT_EQ (wrapper->getComponent()->getBounds(), juce::Rectangle<int> (1, 2, 3, 4));

    // The designer's default rows: a check box for "Visible", text for the rest.
    std::unique_ptr<PropertyComponents::Base> visible (Wrappers::Base::createDefaultPropertyComponent (wrapper->getNode(), Ids::Visible));
    std::unique_ptr<PropertyComponents::Base> id (Wrappers::Base::createDefaultPropertyComponent (wrapper->getNode(), Ids::Id));
    EXPECT_NE (dynamic_cast<PropertyComponents::Checkbox*> (visible.get()), nullptr);
    EXPECT_NE (dynamic_cast<PropertyComponents::String*> (id.get()), nullptr);
    EXPECT_EQ (id->getHelpText(), "");
}
