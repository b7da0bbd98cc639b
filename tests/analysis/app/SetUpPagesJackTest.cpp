// The audio set-up and level-test pages on a private JACK server (dummy
// backend) with the simulated room as a second client: what a user sees
// choosing the room and passing the level test.
#include "analysis/app/steps/AudioSetupComponent.h"
#include "analysis/app/steps/LevelTestingComponent.h"
#include "analysis/app/steps/RoomAnalysisComponent.h"
#include "analysis/engine/AnalysisErrors.h"
#include "tests/analysis/app/ProgramTestSupport.h"
#include "tests/support/JackServer.h"
#include "tests/support/RoomSimulator.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/meters/LambdaMeter.h"

using namespace Zo::Products::Qel3::Analysis;
using Zo::Testing::JackServer;
using Zo::Testing::RoomSimulator;
namespace Keys = Zo::Products::Qel3::Common::State::AnalysisIds;

namespace
{
// The value is not read later. The constant exists so that its initialiser runs during static
// initialisation, before a test body starts, and within this file the environment is set up ahead
// of the resource pack.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool pack = Zo::Testing::useBuiltResourcePack();

// Keeps the order of the combo box, so a position found with indexOf on the result is also a valid
// item index. A missing text gives -1, which selects nothing.
juce::StringArray itemsOf (const juce::ComboBox& combo)
{
    juce::StringArray items;
    for (int i = 0; i < combo.getNumItems(); ++i)
        items.add (combo.getItemText (i));
    return items;
}
} // namespace

TEST (SetUpPagesOnJack, TheRoomIsChosenAndPassesTheLevelTestUnlessMuted)
{
    // Declared first, so destroyed last: the pages go before the context, the context before the
    // room, and the server outlives its clients.
    JackServer jack ({});
    ASSERT_TRUE (jack.isRunning());
    RoomSimulator room ("RoomSimulator", RoomSimulator::smallRoom());
    ASSERT_TRUE (room.isActive());

    AnalysisContext context { Engine::DeviceBackend {} };
    auto& root = context.getRootNode();
    // Both pages share one context, so the interface chosen on this page is the one the level page
    // then tests.
    Steps::AudioSetupComponent setup (context);
    Steps::LevelTestingComponent level (context);

    auto* outputs = setup.findWidget<juce::ComboBox> ("OutputDevice");
    auto* inputs = setup.findWidget<juce::ComboBox> ("InputDevice");
    ASSERT_TRUE (outputs != nullptr && inputs != nullptr);
    // "system" is the client name JACK gives the ports of its own backend, so each list must show
    // it beside the simulated room.
    for (auto* list : { outputs, inputs })
    {
        EXPECT_TRUE (itemsOf (*list).contains ("system"));
        EXPECT_TRUE (itemsOf (*list).contains ("RoomSimulator"));
    }

    // Choosing the room: both directions follow, the set-up is usable.
    outputs->setSelectedItemIndex (itemsOf (*outputs).indexOf ("RoomSimulator"), juce::sendNotificationSync);
    // Runs the queued updates here, so the checks below do not depend on the message loop having
    // turned.
    context.getUpdateQueue().processAll();
    // Only the output box was touched; the input key and the input box must have followed to the
    // same client.
    EXPECT_EQ (root.getProperty (Keys::InputDevice).toString(), "RoomSimulator");
    EXPECT_EQ (inputs->getText(), "RoomSimulator");
    EXPECT_TRUE (setup.getNextButton()->isEnabled());
    EXPECT_EQ (setup.findWidget<juce::Label> ("SampleRate")->getText(), "48000 Hz");
    EXPECT_EQ (itemsOf (*setup.findWidget<juce::ComboBox> ("MicrophoneChannel")).size(), 1);

    // The level test passes within seconds and the page fades to its badge.
    auto* play = level.findWidget<Zo::Pim::LambdaButton> ("Playbutton");
    auto* done = level.findWidget<Zo::Pim::LambdaButton> ("DoneLevel");
    auto* meter = level.findWidget<Zo::Pim::LambdaMeter> ("MicLevelMeter");
    ASSERT_TRUE (play != nullptr && done != nullptr && meter != nullptr);
    play->triggerClick();
    // The limit is generous for slow machines; the wait ends as soon as the key turns true.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return (bool) root.getProperty (Keys::LevelTestIsOK); }, 20000));
    // The key is set before the fade is over. The meter is hidden when the fade ends, so its
    // visibility marks the finished page.
    EXPECT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return ! meter->isVisible(); }, 5000));
    EXPECT_TRUE (done->isVisible());
    EXPECT_TRUE (level.getNextButton()->isEnabled());
    // A pass must also end the playback, so that the next click on the same button starts a new
    // test.
    EXPECT_FALSE ((bool) root.getProperty (Keys::IsPlayingTest));

    // A silent room never reaches the window: the page stays in its test view.
    room.setGain (0.0f);
    play->triggerClick();
    // The engine's start clears the last result: back to the test view at once.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return meter->isVisible(); }, 5000));
    EXPECT_FALSE ((bool) root.getProperty (Keys::LevelTestIsOK));
    EXPECT_FALSE (done->isVisible());
    // The condition cannot become true, so this waits out the whole limit and its result is
    // ignored. It gives a wrong pass time to show up.
    Zo::Testing::pumpMessagesUntil ([] { return false; }, 3000);
    EXPECT_FALSE ((bool) root.getProperty (Keys::LevelTestIsOK));
    // Still playing: the missing pass comes from the silence and not from a test that had ended.
    EXPECT_TRUE ((bool) root.getProperty (Keys::IsPlayingTest));
    EXPECT_TRUE (meter->isVisible());
    EXPECT_FALSE (done->isVisible());
    EXPECT_FALSE (level.getNextButton()->isEnabled());
}

// The room's JACK client goes away in the middle of a capture: the page says
// the interface stopped and unlocks; once the client is back, the engine
// reconnects by itself and CAPTURE POINT captures again.
TEST (SetUpPagesOnJack, AnInterfaceThatVanishesMidCaptureIsSaidAndTakenBackWhenItReturns)
{
    JackServer jack ({});
    ASSERT_TRUE (jack.isRunning());
    // Held by pointer so that the client can be destroyed and created again while the server and
    // the context live on.
    auto room = std::make_unique<RoomSimulator> ("RoomSimulator", RoomSimulator::smallRoom());
    ASSERT_TRUE (room->isActive());

    AnalysisContext context { Engine::DeviceBackend {} };
    auto& root = context.getRootNode();
    auto& engine = context.getEngine();
    Steps::AudioSetupComponent setup (context);
    auto* outputs = setup.findWidget<juce::ComboBox> ("OutputDevice");
    ASSERT_NE (outputs, nullptr);
    outputs->setSelectedItemIndex (itemsOf (*outputs).indexOf ("RoomSimulator"), juce::sendNotificationSync);
    context.getUpdateQueue().processAll();
    ASSERT_EQ (root.getProperty (Keys::OutputDevice).toString(), "RoomSimulator");

    Steps::RoomAnalysisComponent page (context);
    auto* capture = page.findWidget<Zo::Pim::LambdaButton> ("CaptureButton");
    ASSERT_NE (capture, nullptr);
    // Looks the node up on each call instead of keeping it: the layer is a child of the root and
    // the step a child of that layer. With layer index 0 and step index 2 it is root.getChild
    // (0).getChild (2).
    const auto point = [&] {
        return root.getChild ((int) root.getProperty (Keys::CurrentLayerIndex)).getChild ((int) root.getProperty (Keys::SelectedMeasureStepIndex));
    };
    // The flag alone says that a capture was claimed; progress above zero shows that it is moving
    // as well.
    const auto capturing = [&] {
        return (bool) root.getProperty (Keys::CaptureInProgress) && (float) point().getProperty (Keys::AnalysisProgress) > 0.0f;
    };

    capture->triggerClick();
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil (capturing, 10000)) << "the capture runs";

    room.reset();
    // The client's end reaches the engine asynchronously, so messages are pumped until it reports
    // the loss. The capture flag gets a wait of its own, as it may be cleared later.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return engine.isDeviceLost(); }, 5000)) << "the loss is noticed";
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return ! (bool) root.getProperty (Keys::CaptureInProgress); }, 5000));
    // The widgets follow the state through this queue, so it is emptied before the button and the
    // page lock are looked at.
    context.getUpdateQueue().processAll();
    EXPECT_FALSE (capture->getToggleState());
    EXPECT_TRUE (page.getPrevButton()->isEnabled()) << "the page is unlocked";
    EXPECT_EQ (point().getProperty (Keys::MeasureStepState).toString(), "Error");
    // Compared for equality, not as a bit test: no other error flag may be set beside
    // deviceStopped.
    EXPECT_EQ ((int) point().getProperty (Keys::MeasureStepErrorFlags), Engine::AnalysisError::deviceStopped);
    EXPECT_TRUE (root.getProperty (Keys::DeviceError).toString().contains ("stopped")) << root.getProperty (Keys::DeviceError).toString();

    // While it is away a click claims no capture.
    capture->triggerClick();
    // A fixed wait, needed because the click is only posted; without it the checks would run
    // before the button reacted.
    Zo::Testing::pumpMessagesUntil ([] { return false; }, 300);
    EXPECT_FALSE ((bool) root.getProperty (Keys::CaptureInProgress));
    EXPECT_EQ ((int) point().getProperty (Keys::MeasureStepErrorFlags), Engine::AnalysisError::deviceStopped);

    // The same client name as before. The test touches neither the device box nor the set-up, so
    // the reconnection has to come from the engine.
    room = std::make_unique<RoomSimulator> ("RoomSimulator", RoomSimulator::smallRoom());
    ASSERT_TRUE (room->isActive());
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return ! engine.isDeviceLost(); }, 10000)) << "reconnected";
    EXPECT_TRUE (root.getProperty (Keys::DeviceError).toString().isEmpty()) << root.getProperty (Keys::DeviceError).toString();

    capture->triggerClick();
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil (capturing, 10000)) << "CAPTURE POINT works again";
    // A click during a running capture ends it, so the test does not have to wait for a full
    // capture.
    capture->triggerClick();
    EXPECT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return ! (bool) root.getProperty (Keys::CaptureInProgress); }, 5000));
}
