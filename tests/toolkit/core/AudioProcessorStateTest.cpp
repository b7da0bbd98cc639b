/*
 * Exercises the link between a processor's parameters, the ValueTree that stores them, their
 * listeners and the host, and finally a logarithmic range converter. An edit of the tree reaches
 * the parameter at once, while a host write reaches the tree only at the next timerCallback, which
 * the tests call by hand. One processor fixture records the changes broadcast to it; the other is
 * no broadcaster, so its changes go out through JUCE's listeners.
 */
#include "toolkit/core/AudioProcessorState.h"
#include "toolkit/core/DataFilter.h"
#include "tests/support/MessageThread.h"

#include "tests/support/StubAudioProcessor.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Zo::Pim::AudioProcessorState;

namespace
{
// Initialised as a namespace-scope constant, so the call is made before the test bodies run.
[[maybe_unused]] const bool loop = Zo::Testing::useMessageThread();

using ProcessorBase = Zo::Testing::StubAudioProcessor;

struct Processor : ProcessorBase,
                   AudioProcessorChangeBroadcaster
{
    Processor() : state (*this, &undo)
    {
        // The range is minimum, maximum and step. The step of 0.5 is what the snapping tests rely
        // on; `mix` has none.
        addParameter (gain = new AudioProcessorParameter (state, "gain", "Gain", { -60.0f, 12.0f, 0.5f }, 0.0f));
        addParameter (mix = new AudioProcessorParameter (state, "mix", "Mix", { 0.0f, 1.0f }, 1.0f));
    }

    void broadcastParameterChange (int index, float normalised) override { broadcasts.push_back ({ index, normalised }); }

    // Declared before `state`, which keeps a pointer to it: members are built in this order and
    // destroyed in reverse.
    juce::UndoManager undo;
    AudioProcessorValueTreeState state;
    AudioProcessorParameter* gain;
    AudioProcessorParameter* mix;
    std::vector<std::pair<int, float>> broadcasts;
};

// A processor that is no change broadcaster: the host hears through JUCE.
struct QuietProcessor : ProcessorBase
{
    QuietProcessor() : state (*this, nullptr)
    {
        addParameter (mix = new AudioProcessorParameter (state, "mix", "Mix", { 0.0f, 1.0f }, 1.0f));
    }
    AudioProcessorValueTreeState state;
    AudioProcessorParameter* mix;
};

// Records raw values in the parameter's own range, not normalised ones, and counts each gesture
// callback, nested ones included.
struct ValueListener : AudioProcessorParameter::Listener
{
    void parameterValueChanged (const juce::String& id, float v) override { changes.push_back ({ id, v }); }
    void gestureBegan (const juce::String&) override { ++began; }
    void gestureEnded (const juce::String&) override { ++ended; }
    std::vector<std::pair<juce::String, float>> changes;
    int began = 0, ended = 0;
};

// What the host hears through JUCE's own parameter listeners.
struct HostListener : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
    int values = 0, begins = 0, ends = 0;
};

// Gives an invalid tree when no child has this id, which the tests check with isValid or by
// comparing.
juce::ValueTree paramChild (const juce::ValueTree& state, const juce::String& id)
{
    return state.getChildWithProperty ("id", id);
}
} // namespace

TEST (ParameterState, AnEmptyStateGetsOneChildPerParameter)
{
    Processor p;
    p.gain->setRawValue (-6.0f);
    // Swapping in an empty tree after the value was set shows that the new children take the
    // parameters' current values, -6 here, and not their defaults.
    p.state.state = juce::ValueTree ("PARAMS");

    ASSERT_EQ (p.state.state.getNumChildren(), 2);
    for (const auto& [id, value] : { std::pair { "gain", -6.0f }, std::pair { "mix", 1.0f } })
    {
        const auto child = paramChild (p.state.state, id);
        ASSERT_TRUE (child.isValid()) << id;
        EXPECT_TRUE (child.hasType ("PARAM"));
        EXPECT_EQ ((float) child["value"], value) << id;
    }
    // ValueTree equality means the same underlying node, so this checks that the parameter is
    // attached to the child and not to a copy with equal contents.
    EXPECT_EQ (p.gain->getTree(), paramChild (p.state.state, "gain"));
}

TEST (ParameterState, ALoadedStatePushesItsValuesIntoTheParameters)
{
    Processor p;
    ValueListener listener;
    p.state.addParameterListener ("gain", &listener);
    // An unknown id must be accepted without effect.
    p.state.addParameterListener ("nonexistent", &listener);

    juce::ValueTree loaded ("PARAMS");
    loaded.appendChild (juce::ValueTree ("PARAM", { { "id", "gain" }, { "value", -12.3f } }), nullptr);
    p.state.state = loaded;

    // -12.3 lies 47.7 above the minimum, or 95.4 steps of 0.5; the nearest whole step is 95, which
    // gives -60 + 47.5 = -12.5.
    EXPECT_EQ (p.gain->getRawValue(), -12.5f); // snapped to the range's 0.5 steps
    EXPECT_EQ (listener.changes.size(), 1u);
    EXPECT_FALSE (p.gain->takeTreeUpdate()) << "values from the tree are not written back";
    // The loaded tree had no child for `mix`: one is added with the parameter's current value.
    EXPECT_EQ ((float) paramChild (p.state.state, "mix")["value"], 1.0f);

    // Tree edits reach the parameter; so do Values bound to the tree.
    paramChild (p.state.state, "gain").setProperty ("value", 3.0f, nullptr);
    EXPECT_EQ (p.gain->getRawValue(), 3.0f);
    auto bound = p.state.getParameterAsValue ("mix");
    bound = 0.25f;
    EXPECT_EQ (p.mix->getRawValue(), 0.25f);
    EXPECT_TRUE (p.state.getParameterAsValue ("nonexistent").getValue().isVoid());
}

TEST (ParameterState, ValuesThatSnapToTheCurrentOneChangeNothing)
{
    Processor p;
    ValueListener listener;
    p.gain->addListener (&listener);
    // Neither the second registration nor the null one may add a callback: a single change is
    // expected below.
    p.gain->addListener (&listener);
    p.gain->addListener (nullptr);

    p.gain->setRawValue (0.2f); // snaps to 0
    EXPECT_TRUE (listener.changes.empty());
    EXPECT_FALSE (p.gain->takeTreeUpdate());

    // 60.3 above the minimum is 120.6 steps and rounds to 121, which is 0.5. The 0.2 before it
    // gave 120.4 steps and rounded to 120, the current 0.
    p.gain->setRawValue (0.3f); // snaps to 0.5
    ASSERT_EQ (listener.changes.size(), 1u);
    EXPECT_EQ (listener.changes[0].second, 0.5f);
    // Taking the update also clears it, so the second call finds nothing to write.
    EXPECT_TRUE (p.gain->takeTreeUpdate());
    EXPECT_FALSE (p.gain->takeTreeUpdate());
}

TEST (ParameterState, NestedGesturesReachTheHostOnce)
{
    Processor p;
    HostListener host;
    ValueListener listener;
    // The cast is needed because the toolkit parameter has an addListener of its own that hides
    // the one from JUCE.
    static_cast<juce::AudioProcessorParameter&> (*p.gain).addListener (&host);
    p.gain->addListener (&listener);

    // The depth runs 1, 2, 1, 0 and stays 0. The host hears only the steps from 0 to 1 and back,
    // the toolkit's listener every matched call.
    p.gain->beginGesture();
    p.gain->beginGesture();
    p.gain->endGesture();
    p.gain->endGesture();
    p.gain->endGesture(); // unmatched: ignored
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (listener.began, 2);
    EXPECT_EQ (listener.ended, 2);
    EXPECT_EQ (p.gain->getGestureDepth(), 0);
    // `host` is declared after `p` and so is destroyed first; it must not stay registered.
    static_cast<juce::AudioProcessorParameter&> (*p.gain).removeListener (&host);
}

TEST (ParameterState, TimerSlowsWhenIdleAndHurriesAfterAWrite)
{
    Processor p;
    p.state.state = juce::ValueTree ("PARAMS");
    // Assigning a state sets the short interval from which the idle steps below start.
    EXPECT_EQ (p.state.getTimerInterval(), 10);

    std::vector<int> periods;
    for (int i = 0; i < 26; ++i)
    {
        p.state.timerCallback();
        periods.push_back (p.state.getTimerInterval());
    }
    // The first idle callback goes to 50 ms, then each adds 20 up to a ceiling of 500: 1 + 22 + 3
    // entries make the 26 callbacks.
    std::vector<int> expected { 50 };
    for (int ms = 70; ms <= 490; ms += 20)
        expected.push_back (ms);
    expected.push_back (500);
    expected.push_back (500);
    expected.push_back (500);
    EXPECT_EQ (periods, expected);

    p.gain->setValue (p.gain->getRange().convertTo0to1 (6.0f)); // a host write
    // The host write has changed the parameter alone; the tree still holds the old value until the
    // callback below copies it, through the undo manager.
    EXPECT_EQ ((float) paramChild (p.state.state, "gain")["value"], 0.0f);
    p.state.timerCallback();
    // A callback that found something to write shortens the interval to 20 ms; the next idle one
    // returns to 50.
    EXPECT_EQ (p.state.getTimerInterval(), 20);
    EXPECT_EQ ((float) paramChild (p.state.state, "gain")["value"], 6.0f);
    EXPECT_TRUE (p.undo.canUndo());
    p.state.timerCallback();
    EXPECT_EQ (p.state.getTimerInterval(), 50);
}

TEST (ParameterState, HostNotificationAndTexts)
{
    Processor p;
    p.mix->setValueNotifyingHost (0.5f);
    ASSERT_EQ (p.broadcasts.size(), 1u);
    EXPECT_EQ (p.broadcasts[0].first, p.mix->getParameterIndex());
    EXPECT_EQ (p.broadcasts[0].second, 0.5f);

    QuietProcessor quiet;
    EXPECT_EQ (quiet.state.getChangeBroadcaster(), nullptr);
    HostListener host;
    // With no broadcaster to call, the change has to arrive through JUCE's own listener list.
    static_cast<juce::AudioProcessorParameter&> (*quiet.mix).addListener (&host);
    quiet.mix->setValueNotifyingHost (0.5f);
    EXPECT_EQ (host.values, 1);
    EXPECT_EQ (quiet.mix->getRawValue(), 0.5f);
    static_cast<juce::AudioProcessorParameter&> (*quiet.mix).removeListener (&host);

    // Without text functions the host still gets a number, never an exception.
    EXPECT_EQ (p.mix->getText (0.25f, 16), "0.25");
    EXPECT_FLOAT_EQ (p.mix->getValueForText ("0.75"), 0.75f);

    // Replaces range, default and text functions together. Only the two text conversions are
    // given: 0.25 becomes "25 %", and "40 %" is read as its leading number, 40, and divided to
    // 0.4.
    p.mix->reset ({ 0.0f, 1.0f }, 1.0f,
                  { {}, {}, [] (float v) { return juce::String (juce::roundToInt (v * 100.0f)) + " %"; }, [] (const juce::String& s) { return s.getFloatValue() / 100.0f; }, {}, {} });
    EXPECT_EQ (p.mix->getText (0.25f, 16), "25 %");
    // The second argument is the longest text allowed, so "25 %" is cut to two characters.
    EXPECT_EQ (p.mix->getText (0.25f, 2), "25");
    EXPECT_FLOAT_EQ (p.mix->getValueForText ("40 %"), 0.4f);
    EXPECT_EQ (p.mix->getDefaultValue(), 1.0f);
    EXPECT_TRUE (p.mix->isMetaParameter());
}

TEST (ParameterState, TreeListenersHearEveryChangeLastRegisteredFirst)
{
    Processor p;
    std::vector<int> order;
    struct Listener : juce::ValueTree::Listener
    {
        Listener (std::vector<int>& o, int n) : order (o), number (n) {}
        // Only property changes are recorded, so the children added when the state is assigned
        // leave no entry in `order`.
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { order.push_back (number); }
        std::vector<int>& order;
        int number;
    };
    Listener first (order, 1), second (order, 2);
    p.state.addTreeListener (&first);
    p.state.addTreeListener (&second);
    // The listeners were registered on the previous tree and must still hear changes after it is
    // replaced.
    p.state.state = juce::ValueTree ("PARAMS");
    paramChild (p.state.state, "mix").setProperty ("value", 0.5f, nullptr);
    EXPECT_EQ (order, (std::vector<int> { 2, 1 }));

    // Renaming a child reconnects: the parameter that lost its child gets a new one.
    order.clear();
    paramChild (p.state.state, "mix").setProperty ("id", "other", nullptr);
    // The renamed child stays in the tree: `gain`, `other` and the new `mix` make three.
    EXPECT_EQ (p.state.state.getNumChildren(), 3);
    EXPECT_EQ (p.mix->getTree(), paramChild (p.state.state, "mix"));
    p.state.removeTreeListener (&first);
    p.state.removeTreeListener (&second);
}

TEST (DataFilter, LogarithmicConverter)
{
    const auto converter = Zo::Pim::DataFilter::makeLogNorm (20.0f, 20000.0f);
    // The middle of a logarithmic range is its geometric mean: the square root of 20 * 20000 is
    // 632.46.
    EXPECT_NEAR (converter->convertFrom0To1 (0.5f), 632.46f, 0.01f);
    // ln(1000 / 20) / ln(20000 / 20) = 3.912 / 6.908 = 0.5663.
    EXPECT_NEAR (converter->convertTo0To1 (1000.0f), 0.5663f, 0.0001f);
    EXPECT_NEAR (converter->convertFrom0To1 (0.0f), 20.0f, 1.0e-3f);
    EXPECT_NEAR (converter->convertFrom0To1 (1.0f), 20000.0f, 0.05f);
    const auto copy = converter->clone();
    EXPECT_EQ (copy->convertTo0To1 (200.0f), converter->convertTo0To1 (200.0f));
}
