/*
 * Exercises components whose behaviour comes from function objects set on them: what they do with
 * no hook set, what the hooks receive, and when drawables handed to them are deleted. The handlers
 * are called directly with hand-built mouse and key events, so no real input is needed, and
 * painting is judged by rendering into a small transparent image. The hooks capture test locals by
 * reference, so those locals have to stay alive for as long as events reach the component.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/layout/LambdaComponent.h"

#include <gtest/gtest.h>

using namespace Zo::Pim;

namespace
{
// Runs during static initialisation, alongside the registration of the tests. The value itself is
// not read, hence maybe_unused.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

using Gui = ::testing::Test;

juce::MouseEvent mouseEvent (juce::Component& c, juce::ModifierKeys mods)
{
    // Lies inside the 20 x 20 components used here. It serves as both the current and the press
    // position, with equal times and a click count of 1, so the event describes a plain click
    // without a drag.
    const juce::Point<float> at (5.0f, 5.0f);
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, at, now, 1, false };
}

// Counts its deletions so ownership can be checked.
struct CountedDrawable : juce::DrawableRectangle
{
    explicit CountedDrawable (int& deletions) : counter (deletions) {}
    ~CountedDrawable() override { ++counter; }
    // A reference to a local of the test, because the count is read after the drawable is gone.
    // That local must outlive the drawable.
    int& counter;
};

bool paintsAnything (juce::Component& c)
{
    // Starts fully transparent, so a pixel with any alpha was drawn by the component. Painting
    // outside the top left 20 x 20 pixels goes unnoticed.
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return true;
    return false;
}
} // namespace

TEST_F (Gui, EmptyLambdaComponentBehavesLikeAPlainComponent)
{
    LambdaComponent parent, child;
    parent.setBounds (0, 0, 20, 20);
    child.setBounds (0, 0, 20, 20);
    parent.addAndMakeVisible (child);

    EXPECT_FALSE (paintsAnything (child));
    EXPECT_TRUE (child.hitTest (3, 17));
    EXPECT_FALSE (child.keyPressed (juce::KeyPress ('a')));

    int wheelsAtParent = 0;
    // The event is sent to the child, which has no wheel hook. JUCE's default handling passes it
    // up to the parent, whose hook then gets the parent as its component, not the child.
    parent.setMouseWheelMoveFunction ([&] (LambdaComponent* c, const juce::MouseEvent&, const juce::MouseWheelDetails&) {
        EXPECT_EQ (c, &parent);
        ++wheelsAtParent;
    });
    child.mouseWheelMove (mouseEvent (child, {}), juce::MouseWheelDetails {});
    EXPECT_EQ (wheelsAtParent, 1);
}

TEST_F (Gui, LambdaComponentHooksGetTheComponentAndTheArguments)
{
    LambdaComponent parent, child;
    parent.setBounds (0, 0, 40, 40);
    child.setBounds (10, 10, 20, 20);
    parent.addAndMakeVisible (child);
    // getComponentAt skips invisible components and a new component starts invisible, so without
    // this both lookups below would find nothing.
    parent.setVisible (true);

    std::vector<juce::Rectangle<int>> layouts;
    child.setResizedFunction ([&] (LambdaComponent* c) { layouts.push_back (c->getBounds()); });
    ASSERT_EQ (layouts.size(), 1u); // runs at once with the current size
    EXPECT_EQ (layouts[0], juce::Rectangle<int> (10, 10, 20, 20));
    child.setSize (25, 20);
    EXPECT_EQ (layouts.size(), 2u);

    child.setPaintFunction ([] (LambdaComponent*, juce::Graphics& g) { g.fillAll (juce::Colours::red); });
    EXPECT_TRUE (paintsAnything (child));

    // A hit test refusing a point lets clicks there fall through.
    child.setHitTestFunction ([] (LambdaComponent*, int x, int) { return x >= 10; });
    // The child starts at x 10 and is now 25 wide. Parent x 15 is child x 5, which the hook
    // refuses, so the parent is found; parent x 25 is child x 15, which it accepts.
    EXPECT_EQ (parent.getComponentAt (15, 15), &parent);
    EXPECT_EQ (parent.getComponentAt (25, 15), &child);

    child.setKeyPressedFunction ([] (LambdaComponent*, const juce::KeyPress& k) { return k.getKeyCode() == 'x'; });
    EXPECT_TRUE (child.keyPressed (juce::KeyPress ('x')));
    EXPECT_FALSE (child.keyPressed (juce::KeyPress ('y')));

    bool downSeen = false;
    child.setMouseDownFunction ([&] (LambdaComponent* c, const juce::MouseEvent& e) { downSeen = c == &child && e.mods.isLeftButtonDown(); });
    child.mouseDown (mouseEvent (child, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (downSeen);
}

TEST_F (Gui, OwnedDrawablesAreDeletedExactlyOnce)
{
    int deletions = 0;
    // Created outside the inner scope so that it can outlive the component that owns it for a
    // while.
    auto* kept = new CountedDrawable (deletions);
    {
        LambdaComponent component;
        component.addOwnedDrawable (nullptr);
        EXPECT_EQ (component.getOwnedDrawables().size(), 0);
        component.addOwnedDrawable (new CountedDrawable (deletions));
        component.addOwnedDrawable (kept);
        component.removeOwnedDrawable (kept);
        component.removeOwnedDrawable (kept); // unknown now: ignored
        EXPECT_EQ (component.getOwnedDrawables().size(), 1);
    }
    // The unnamed drawable died with the component. Removing kept gave ownership back without
    // deleting it; had it been deleted there, the count would be 2 already and the delete below
    // would be a second one.
    EXPECT_EQ (deletions, 1);
    delete kept;
    EXPECT_EQ (deletions, 2);

    LambdaButton button ("b");
    button.addOwnedDrawable (new CountedDrawable (deletions));
    button.clearOwnedDrawables();
    EXPECT_EQ (deletions, 3);
}

TEST_F (Gui, LambdaButtonClicksAndRightClickFilter)
{
    LambdaButton button ("Button");
    button.setBounds (0, 0, 20, 20);
    button.addToDesktop (0);
    button.setVisible (true);

    EXPECT_FALSE (paintsAnything (button)); // no painter: invisible but clickable
    int clicks = 0;
    button.setClickFunction ([&] (LambdaButton* b) { EXPECT_EQ (b, &button); ++clicks; });
    int stateChanges = 0;
    button.setStateChangedFunction ([&] (LambdaButton*) { ++stateChanges; });

    button.setRightClickEnabled (false);
    // The same event is sent again once right clicks are enabled, so the setting alone accounts
    // for the different outcome.
    const auto right = mouseEvent (button, juce::ModifierKeys::rightButtonModifier);
    button.mouseDown (right);
    EXPECT_EQ (button.getState(), juce::Button::buttonNormal);
    button.mouseUp (right);
    EXPECT_EQ (clicks, 0);
    EXPECT_EQ (stateChanges, 0);

    const auto left = mouseEvent (button, juce::ModifierKeys::leftButtonModifier);
    button.mouseDown (left);
    EXPECT_EQ (button.getState(), juce::Button::buttonDown);
    button.mouseUp (left);
    EXPECT_EQ (clicks, 1);
    // One click passes through several button states, so the test asks for at least one change and
    // leaves the number open.
    EXPECT_GT (stateChanges, 0);

    button.setRightClickEnabled (true);
    button.mouseDown (right);
    button.mouseUp (right);
    EXPECT_EQ (clicks, 2);

    button.removeFromDesktop();
}

TEST_F (Gui, LambdaButtonBoundsHooks)
{
    LambdaButton button ("Button");
    button.setBounds (0, 0, 30, 10);
    int layouts = 0;
    button.setResizedFunction ([&] (LambdaButton*) { ++layouts; });
    EXPECT_EQ (layouts, 1);
    button.setTopLeftPosition (5, 5); // a move without a resize counts too
    EXPECT_EQ (layouts, 2);

    int enablement = 0;
    // Unlike the resized hook, this one does not run when it is set: the count is 1 after the
    // single change below.
    button.setEnablementChangedFunction ([&] (LambdaButton*) { ++enablement; });
    button.setEnabled (false);
    EXPECT_EQ (enablement, 1);

    // The button is disabled by now, so this paints grey. Both colours are opaque, so the check
    // shows that the hook ran, not which colour it chose.
    button.setPaintFunction ([] (LambdaButton* b, juce::Graphics& g) { g.fillAll (b->isEnabled() ? juce::Colours::green : juce::Colours::grey); });
    EXPECT_TRUE (paintsAnything (button));
}
