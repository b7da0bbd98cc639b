// The audio set-up and level-test pages on a private JACK server (dummy
// backend) with the simulated room as a second client: what a user sees
// choosing the room and passing the level test.
#include "analysis/app/steps/AudioSetupComponent.h"
#include "analysis/app/steps/LevelTestingComponent.h"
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
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool pack = Zo::Testing::useBuiltResourcePack();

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
    JackServer jack ({});
    ASSERT_TRUE (jack.isRunning());
    RoomSimulator room ("RoomSimulator", RoomSimulator::smallRoom());
    ASSERT_TRUE (room.isActive());

    AnalysisContext context { Engine::DeviceBackend {} };
    auto& root = context.getRootNode();
    Steps::AudioSetupComponent setup (context);
    Steps::LevelTestingComponent level (context);

    auto* outputs = setup.findWidget<juce::ComboBox> ("OutputDevice");
    auto* inputs = setup.findWidget<juce::ComboBox> ("InputDevice");
    ASSERT_TRUE (outputs != nullptr && inputs != nullptr);
    for (auto* list : { outputs, inputs })
    {
        EXPECT_TRUE (itemsOf (*list).contains ("system"));
        EXPECT_TRUE (itemsOf (*list).contains ("RoomSimulator"));
    }

    // Choosing the room: both directions follow, the set-up is usable.
    outputs->setSelectedItemIndex (itemsOf (*outputs).indexOf ("RoomSimulator"), juce::sendNotificationSync);
    context.getUpdateQueue().processAll();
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
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return (bool) root.getProperty (Keys::LevelTestIsOK); }, 20000));
    EXPECT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return ! meter->isVisible(); }, 5000));
    EXPECT_TRUE (done->isVisible());
    EXPECT_TRUE (level.getNextButton()->isEnabled());
    EXPECT_FALSE ((bool) root.getProperty (Keys::IsPlayingTest));

    // A silent room never reaches the window: the page stays in its test view.
    room.setGain (0.0f);
    play->triggerClick();
    // The engine's start clears the last result: back to the test view at once.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return meter->isVisible(); }, 5000));
    EXPECT_FALSE ((bool) root.getProperty (Keys::LevelTestIsOK));
    EXPECT_FALSE (done->isVisible());
    Zo::Testing::pumpMessagesUntil ([] { return false; }, 3000);
    EXPECT_FALSE ((bool) root.getProperty (Keys::LevelTestIsOK));
    EXPECT_TRUE ((bool) root.getProperty (Keys::IsPlayingTest));
    EXPECT_TRUE (meter->isVisible());
    EXPECT_FALSE (done->isVisible());
    EXPECT_FALSE (level.getNextButton()->isEnabled());
}
