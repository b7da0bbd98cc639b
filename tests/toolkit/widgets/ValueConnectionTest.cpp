/*
 * Checks that a ValueConnection keeps two juce::Value objects in step, through converters where
 * they are set, and that the spinning wheel shows and draws itself only while spinning.
 * juce::Value reports changes asynchronously, so the connection tests write a value, let the
 * message loop settle and then compare both sides. The initial synchronisation is the exception:
 * it happens while connecting and is checked at once.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "toolkit/widgets/animation/SpinningWheelComponent.h"
#include "toolkit/widgets/attachments/ValueConnection.h"

#include <gtest/gtest.h>

using namespace Zo::Pim;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// Counts the notifications a value sends, to see echoes.
struct Counter : juce::Value::Listener
{
    // The member is a second Value on the same source as v, and the listener hangs on that member,
    // so it sees changes made through v and has to be removed from the member again.
    explicit Counter (juce::Value& v) : value (v) { value.addListener (this); }
    ~Counter() override { value.removeListener (this); }
    void valueChanged (juce::Value&) override { ++count; }
    juce::Value value;
    int count = 0;
};

// One change can set off another through a connection, so the loop runs five times for 5 ms to let
// such follow-ups and echoes arrive.
void settle()
{
    for (int i = 0; i < 5; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}
} // namespace

TEST (ValueConnection, SynchronisesInTheChosenDirection)
{
    juce::Value a (1), b (2);
    // true synchronises on construction in the given direction, overwriting b. With false, as for
    // e and f below, both keep their values until one changes.
    ValueConnection toSecond (a, b, true, ValueConnection::firstToSecond);
    EXPECT_EQ ((int) b.getValue(), 1);

    juce::Value c (1), d (2);
    ValueConnection toFirst (c, d, true, ValueConnection::secondToFirst);
    EXPECT_EQ ((int) c.getValue(), 2);

    juce::Value e (1), f (2);
    ValueConnection later (e, f, false, ValueConnection::firstToSecond);
    EXPECT_EQ ((int) f.getValue(), 2);
}

TEST (ValueConnection, ConvertsBothWaysWithoutEchoing)
{
    juce::Value first (juce::var (0)), second (juce::var (0));
    ValueConnection connection;
    connection.setFirstToSecondConverter ([] (const juce::var& v) { return juce::var ((int) v * 2); });
    connection.setSecondToFirstConverter ([] (const juce::var& v) { return juce::var ((int) v / 2); });
    connection.connect (first, second, false, ValueConnection::firstToSecond);
    // Created after connect(), so the counts cover only the writes that follow.
    Counter firstChanges (first), secondChanges (second);

    first = 3;
    settle();
    EXPECT_EQ ((int) second.getValue(), 6);
    EXPECT_EQ ((int) first.getValue(), 3) << "no echo back through the halving converter";
    // One notification per side for a single write: a bounce between the two values that changed
    // either again would raise a count.
    EXPECT_EQ (firstChanges.count, 1);
    EXPECT_EQ (secondChanges.count, 1);

    second = 10;
    settle();
    EXPECT_EQ ((int) first.getValue(), 5);
    EXPECT_EQ ((int) second.getValue(), 10);

    // A write that changes nothing leaves no flag behind: the next real
    // change of that side still goes through.
    first = 5;
    second = 10;
    settle();
    second = 20;
    settle();
    EXPECT_EQ ((int) first.getValue(), 10);
}

TEST (ValueConnection, DisabledForwardsNothingButConnectingStillSynchronises)
{
    juce::Value first (1), second (2);
    {
        ValueConnection connection;
        // Switched off before connecting: the requested synchronisation still copies 1 to second,
        // but the later 7 stays on the first side.
        connection.setEnabled (false);
        connection.connect (first, second, true, ValueConnection::firstToSecond);
        EXPECT_EQ ((int) second.getValue(), 1);
        first = 7;
        settle();
        EXPECT_EQ ((int) second.getValue(), 1);
    }
    juce::Value third (1), fourth (1);
    {
        // The scope ends at once, so the connection is gone before third changes.
        ValueConnection connection (third, fourth, false, ValueConnection::firstToSecond);
    }
    third = 9;
    settle();
    EXPECT_EQ ((int) fourth.getValue(), 1) << "destroyed: no forwarding";
}

TEST (SpinningWheelComponent, HiddenUntilSpinningAndDrawsInItsColour)
{
    SpinningWheelComponent wheel (juce::Colours::orange, 50);
    wheel.setSize (40, 40);
    EXPECT_FALSE (wheel.isVisible());
    wheel.startSpinning();
    EXPECT_TRUE (wheel.isVisible());
    EXPECT_TRUE (wheel.isSpinning());

    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        // Painted straight into an image, so no window is needed. The scope ends the Graphics
        // before the pixels are read.
        juce::Graphics g (image);
        wheel.paintEntireComponent (g, false);
    }
    bool sawOrange = false;
    for (int y = 0; y < 40 && ! sawOrange; ++y)
        for (int x = 0; x < 40 && ! sawOrange; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Comparing the hue alone accepts parts of different brightness, and the alpha limit
            // leaves out faint edge pixels.
            sawOrange = p.getAlpha() > 200 && std::abs (p.getHue() - juce::Colours::orange.getHue()) < 0.02f;
        }
    EXPECT_TRUE (sawOrange);
    wheel.stopSpinning();
    EXPECT_FALSE (wheel.isVisible());
    EXPECT_FALSE (wheel.isSpinning());
}
