/*
 * Tests how a builder turns a panel's value tree into child components of a given parent, and what
 * it offers afterwards. A build sizes the parent from the root, inserts a widget for each element
 * it knows and then calls the listeners. Lookups by id go through the widgets in document order,
 * and each widget stays tied to its tree node, so later property changes reach it. Tests that need
 * listeners or existing children in place first pass false to BuiltPanel and call build
 * themselves.
 */
#include "tests/toolkit/layout/LayoutTestSupport.h"
#include "toolkit/layout/LayoutIds.h"

using namespace Zo::Testing::Layout;
namespace Ids = Zo::PimLayout::Ids;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

using Builder = LayoutTest;

// Counts the calls and then runs onBuilt if one is set, which lets a test change the listener list
// in the middle of the walk.
struct CountingListener : Interface::Builder::Listener
{
    void panelBuilt (Interface::Builder& b) override
    {
        ++calls;
        if (onBuilt)
            onBuilt (b);
    }
    int calls = 0;
    std::function<void (Interface::Builder&)> onBuilt;
};

// Lists the ids in z-order, rearmost child first, which is how JUCE keeps its children.
juce::StringArray childIds (juce::Component& parent)
{
    juce::StringArray ids;
    for (auto* c : parent.getChildren())
        ids.add (c->getComponentID());
    return ids;
}
} // namespace

TEST_F (Builder, EmptyPanelSizesTheParentAndNotifies)
{
    struct Case
    {
        const char* xml;
        juce::Rectangle<int> bounds;
    };
    // A missing size and one that is no number both read as 0, and the name of the root element
    // does not matter.
    for (const auto& c : { Case { "<Panel Width=\"300\" Height=\"120\"/>", { 0, 0, 300, 120 } },
                           Case { "<Panel/>", { 0, 0, 0, 0 } },
                           Case { "<Whatever Width=\"20\" Height=\"x\"/>", { 0, 0, 20, 0 } } })
    {
        BuiltPanel p (c.xml, nullptr, false);
        // The parent starts with a size of its own, so a result of 0 shows that the build really
        // set it.
        p.parent.setBounds (5, 5, 50, 50);
        CountingListener listener;
        p.builder.addListener (&listener);
        p.builder.build();
        EXPECT_EQ (p.parent.getWidth(), c.bounds.getWidth()) << c.xml;
        EXPECT_EQ (p.parent.getHeight(), c.bounds.getHeight()) << c.xml;
        EXPECT_EQ (listener.calls, 1);
        // The root has no id either, yet the empty id finds nothing: the panel itself does not
        // count among its elements.
        EXPECT_FALSE (p.builder.contains (""));
        EXPECT_EQ (p.builder.getComponent (""), nullptr);
        EXPECT_FALSE (p.builder.getNode ("").isValid());
        EXPECT_TRUE (p.builder.getComponents ("").isEmpty());
        EXPECT_TRUE (p.builder.getAllComponents().isEmpty());
        EXPECT_FALSE (p.builder.getChildNode ("", Ids::CustomProperties).isValid());
        EXPECT_EQ (p.builder.getWrapper (""), nullptr);
    }
}

TEST_F (Builder, LookupsMatchTheWholeIdAndMeetDuplicatesInDocumentOrder)
{
    BuiltPanel p (R"(<Panel Width="200" Height="100">
                       <Label Id="A" LabelText="first" Visible="1"/>
                       <TextButton Id="B"/>
                       <Label Id="A" LabelText="second" Visible="1"/>
                       <Label LabelText="no id"><CustomProperties Colour="red"/></Label>
                     </Panel>)");

    auto* first = p.get<juce::Label> ("A");
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getText(), "first");
    EXPECT_EQ (p.builder.getNode ("A")["LabelText"].toString(), "first");

    const auto all = p.builder.getComponents ("A");
    ASSERT_EQ (all.size(), 2);
    EXPECT_EQ (all[0], first);
    EXPECT_EQ (dynamic_cast<juce::Label*> (all[1])->getText(), "second");
    const auto nodes = p.builder.getNodes ("A");
    ASSERT_EQ (nodes.size(), 2);
    EXPECT_EQ (nodes[1]["LabelText"].toString(), "second");
    // Comparing two ValueTrees with == asks whether they share the same underlying node, so an
    // equal copy would fail here.
    EXPECT_EQ (nodes[0], p.tree.getChild (0)); // the panel's own element, not a copy

    // No "Id" reads as the empty text; matching is exact.
    EXPECT_EQ (p.get<juce::Label> ("")->getText(), "no id");
    EXPECT_EQ (p.builder.getChildNode ("", Ids::CustomProperties)["Colour"].toString(), "red");
    EXPECT_FALSE (p.builder.contains ("a"));
    EXPECT_FALSE (p.builder.contains ("A "));
    // All four widgets count, including the second A and the one without an id.
    EXPECT_EQ (p.builder.getAllComponents().size(), 4);
    EXPECT_EQ (p.builder.getWrapper ("B")->getComponent(), p.builder.getComponent ("B"));
}

TEST_F (Builder, UnknownElementsAreSkippedAndTheOthersKeepTheirIndices)
{
    // The parent's own children stay above the panel's widgets, which go in
    // at their element indices (skipped elements count).
    BuiltPanel p (R"(<Panel Width="10" Height="10">
                       <Label Id="A"/>
                       <NoSuchWidget Id="N"/>
                       <Label Id="B"/>
                       <pimcombobox Id="L"/>
                     </Panel>)",
                  nullptr, false);
    juce::Component existing[3];
    for (int i = 0; i < 3; ++i)
    {
        existing[i].setComponentID ("P" + juce::String (i));
        p.parent.addAndMakeVisible (existing[i]);
    }
    p.builder.build();

    // A goes in at index 0, giving A P0 P1 P2. The unknown N uses up index 1, so B goes in at 2,
    // between P0 and P1. The last element makes no widget and moves nothing.
    EXPECT_EQ (childIds (p.parent), juce::StringArray ({ "A", "P0", "B", "P1", "P2" }));
    EXPECT_FALSE (p.builder.contains ("N"));
    EXPECT_FALSE (p.builder.contains ("L"));
    // A skipped element cannot be found through the builder at all, although its node is still in
    // the tree.
    EXPECT_FALSE (p.builder.getNode ("N").isValid());
}

TEST_F (Builder, ElementNodesStayLiveButTheRootDoesNot)
{
    BuiltPanel p (R"(<Panel Width="200" Height="100">
                       <Label Id="L" X="1" Y="2" Width="30" Height="40"/>
                     </Panel>)");
    auto* label = p.get<juce::Label> ("L");
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (1, 2, 30, 40));
    EXPECT_FALSE (label->isVisible()); // no "Visible": hidden
    EXPECT_EQ (label->getParentComponent(), &p.parent);

    // A ValueTree is a handle to shared data, so setting a property through this copy changes the
    // panel's own node.
    auto node = p.builder.getNode ("L");
    node.setProperty (Ids::X, 10, nullptr);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (10, 2, 30, 40));
    node.setProperty (Ids::Visible, true, nullptr);
    EXPECT_TRUE (label->isVisible());
    node.setProperty (Ids::Id, "Renamed", nullptr);
    EXPECT_EQ (label->getComponentID(), "Renamed");
    // Lookups follow the present id, not the one the widget was built with.
    EXPECT_TRUE (p.builder.contains ("Renamed"));

    // The root is read during the build: neither a new width nor an added element has any effect
    // on the parent afterwards.
    p.tree.setProperty (Ids::Width, 500, nullptr);
    p.tree.appendChild (juce::ValueTree (Ids::Label), nullptr);
    EXPECT_EQ (p.parent.getWidth(), 200);
    EXPECT_EQ (p.parent.getNumChildComponents(), 1);
}

TEST_F (Builder, ASecondBuildAddsASetBeneathTheFirst)
{
    BuiltPanel p (R"(<Panel Width="50" Height="50"><Label Id="A" Visible="1"/><Label Id="B" Visible="1"/></Panel>)");
    auto* firstA = p.builder.getComponent ("A");
    auto* firstB = p.builder.getComponent ("B");
    // Building again does not replace the first set.
    p.builder.build();

    EXPECT_EQ (p.parent.getNumChildComponents(), 4);
    EXPECT_EQ (p.builder.getComponent ("A"), firstA);
    const auto both = p.builder.getComponents ("A");
    ASSERT_EQ (both.size(), 2);
    // The new widgets go in at their element indices again, in front of the old ones in the child
    // list: from A B, the second A at 0 and the second B at 1 give A2 B2 A1 B1. Later children are
    // drawn on top, so the first set stays above.
    EXPECT_LT (p.parent.getIndexOfChildComponent (both[1]), p.parent.getIndexOfChildComponent (firstA));
    EXPECT_LT (p.parent.getIndexOfChildComponent (firstA), p.parent.getIndexOfChildComponent (firstB));
}

TEST_F (Builder, ListenersAreCalledOnceEachLastFirstAndMayLeaveDuringTheWalk)
{
    BuiltPanel p ("<Panel/>", nullptr, false);
    std::vector<int> order;
    CountingListener a, b, c;
    a.onBuilt = [&] (auto&) { order.push_back (0); };
    // b takes itself off the list while the list is being walked; a, which is next, must still get
    // its call.
    b.onBuilt = [&] (Interface::Builder& builder) { order.push_back (1); builder.removeListener (&b); };
    c.onBuilt = [&] (auto&) { order.push_back (2); };
    p.builder.addListener (&a);
    p.builder.addListener (&b);
    // A second registration of b and a null listener are both ignored, as the single call to b
    // below shows.
    p.builder.addListener (&b);
    p.builder.addListener (nullptr);
    p.builder.addListener (&c);

    p.builder.build();
    EXPECT_EQ (order, (std::vector<int> { 2, 1, 0 }));

    p.builder.removeListener (&b); // not registered any more: ignored
    order.clear();
    p.builder.build();
    EXPECT_EQ (order, (std::vector<int> { 2, 0 }));

    // A listener removing one that is still to be called spares it the call.
    order.clear();
    c.onBuilt = [&] (Interface::Builder& builder) { order.push_back (2); builder.removeListener (&a); };
    p.builder.build();
    // c is called first and removes a before its turn, and b left during the first build, so c
    // alone is recorded.
    EXPECT_EQ (order, (std::vector<int> { 2 }));
}

TEST_F (Builder, DestroyingTheBuilderTakesItsWidgetsOutOfTheParent)
{
    juce::Component parent;
    juce::Component own;
    parent.addAndMakeVisible (own);
    {
        // The inner scope ends the builder's life while the parent is still there to be inspected.
        auto tree = parsePanel (R"(<Panel><Label Id="A"/><ComboBox Id="B"/></Panel>)");
        Interface::Builder builder (&parent, tree);
        builder.build();
        // The parent's own child plus the label and the combo box.
        EXPECT_EQ (parent.getNumChildComponents(), 3);
    }
    EXPECT_EQ (parent.getNumChildComponents(), 1);
    // The builder removes just what it added; a component the parent had before stays in place.
    EXPECT_EQ (parent.getChildComponent (0), &own);
}
