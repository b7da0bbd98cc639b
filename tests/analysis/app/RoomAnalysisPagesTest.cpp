// The room-analysis layer pages, the capture page and the save page on a
// fake audio device: navigation, the badge's texts over the node states,
// captures through the engine, the name and speaker of the save and the
// question before a saved correction is replaced.
#include "analysis/app/steps/RoomAnalysisComponent.h"
#include "analysis/app/steps/RoomAnalysisLayerComponent.h"
#include "analysis/app/steps/SaveComponent.h"
#include "analysis/app/widgets/RoomCanvas.h"
#include "common/state/MonitorModelCatalogue.h"
#include "common/state/ProductFolders.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "tests/analysis/app/PageRig.h"
#include "toolkit/layout/Builder.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/labels/CentredLabel.h"
#include "toolkit/widgets/layout/LambdaComponent.h"

#include <set>

using namespace Zo::Products::Qel3::Analysis;
using Zo::Products::Qel3::Common::Components::AlertWindow;
using Zo::Testing::PageRig;
namespace Keys = Zo::Products::Qel3::Common::State::AnalysisIds;
namespace State = Zo::Products::Qel3::Common::State;
using Badge = Widgets::AnalysisResultComponent;

namespace
{
// Nothing reads these constants: they exist for what their initialisers do during static
// initialisation, so that the environment is ready before the first fixture builds a page.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool pack = Zo::Testing::useBuiltResourcePack();

// triggerClick only posts a message, so the loop has to run for a moment before the button's
// handler has been called; a disabled button ignores that message. ASSERT_NE returns from this
// helper alone: after a null button the calling test goes on with a failure recorded.
void click (juce::Button* button)
{
    ASSERT_NE (button, nullptr);
    button->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

juce::Button* button (AlertWindow& alert, const juce::String& id)
{
    return alert.getBuilder() != nullptr ? dynamic_cast<juce::Button*> (alert.getBuilder()->getComponent (id)) : nullptr;
}

struct RoomRig : PageRig
{
    // The index counts from 0, whereas page ids and button names count from 1: index 0 gives
    // RoomAnalysisLayer1. The caller owns the page; holder only shows it for as long as the
    // returned pointer lives.
    std::unique_ptr<Steps::RoomAnalysisLayerComponent> showLayer (int index)
    {
        auto page = std::make_unique<Steps::RoomAnalysisLayerComponent> (*context, index);
        page->setBounds (0, 0, 1140, 700);
        holder.addAndMakeVisible (*page);
        drain();
        return page;
    }

    // Every point of the layer in the state, then the ones listed otherwise.
    void setSteps (int layer, const juce::String& state, std::initializer_list<std::pair<int, const char*>> others = {})
    {
        auto layerNode = context->getRootNode().getChild (layer);
        // The common state goes to the whole layer first and the exceptions follow, so an
        // exception wins. With "Ok" and { 6, "Error" } points 0 to 5 end as Ok and point 6 as
        // Error; the drain comes after both passes.
        for (int i = 0; i < layerNode.getNumChildren(); ++i)
            layerNode.getChild (i).setProperty (Keys::MeasureStepState, state);
        for (const auto& [i, s] : others)
            layerNode.getChild (i).setProperty (Keys::MeasureStepState, juce::String (s));
        drain();
    }

    // JUCE keeps the frontmost child last, so searching from the end finds the newest alert when
    // several are stacked. Null means none is up. The pointer is not owned, so ask again after a
    // click that may have closed the alert.
    AlertWindow* lastAlert()
    {
        for (int i = holder.getNumChildComponents(); --i >= 0;)
            if (auto* alert = dynamic_cast<AlertWindow*> (holder.getChildComponent (i)))
                return alert;
        return nullptr;
    }

    void noDevice()
    {
        Engine::DeviceBackend none;
        none.typeName = "NoSuchType";
        // Has to happen before a page is shown, because pages are built on a reference to the
        // context. Resetting first destroys the old context before the new one is made, so the two
        // never exist together.
        context.reset();
        context = std::make_unique<AnalysisContext> (std::move (none));
    }
};
} // namespace

//==============================================================================
TEST_F (RoomRig, LayerPagesStartTheirLayerAndGoBackToThePageBefore)
{
    struct Case
    {
        int layer;
        const char* prevTarget;
        int layerAfterPrev; // -1: untouched
    };
    // Going back from layer 0 leaves the capture pages altogether and keeps the stored selection.
    // From layers 1 and 2 it leads to the capture page for the layer below, so both indices have
    // to be rewritten.
    for (const auto& c : { Case { 0, "LevelTesting", -1 }, Case { 1, "RoomAnalysis", 0 }, Case { 2, "RoomAnalysis", 1 } })
    {
        SCOPED_TRACE (c.layer);
        auto page = showLayer (c.layer);
        EXPECT_EQ (page->getStep().id.toString(), "RoomAnalysisLayer" + juce::String (c.layer + 1));

        // Whatever the measurement says, Next stays off.
        setSteps (c.layer, "Ok");
        ASSERT_NE (page->getNextButton(), nullptr);
        EXPECT_FALSE (page->getNextButton()->isEnabled());

        // Both indices are first set to values the click has to change: for layer 0, current layer
        // 2 becomes 0 and selected point 5 becomes 0. For layer 2 the layer index already fits, so
        // there the point index shows the effect.
        set (Keys::CurrentLayerIndex, 2);
        set (Keys::SelectedMeasureStepIndex, 5);
        click (page->findWidget<Zo::Pim::LambdaButton> ("MEASURELAYER" + juce::String (c.layer + 1) + "Button"));
        EXPECT_EQ ((int) get (Keys::CurrentLayerIndex), c.layer);
        EXPECT_EQ ((int) get (Keys::SelectedMeasureStepIndex), 0);
        EXPECT_EQ (get (Keys::ViewedStepId).toString(), "RoomAnalysis");
        // The points measured before keep their results.
        EXPECT_EQ (context->getRootNode().getChild (c.layer).getChild (6).getProperty (Keys::MeasureStepState).toString(), "Ok");

        set (Keys::CurrentLayerIndex, 2);
        set (Keys::SelectedMeasureStepIndex, 5);
        click (page->getPrevButton());
        EXPECT_EQ (get (Keys::ViewedStepId).toString(), c.prevTarget);
        EXPECT_EQ ((int) get (Keys::CurrentLayerIndex), c.layerAfterPrev < 0 ? 2 : c.layerAfterPrev);
        EXPECT_EQ ((int) get (Keys::SelectedMeasureStepIndex), c.layerAfterPrev < 0 ? 5 : 0);
    }
}

TEST_F (RoomRig, TheRoomCanvasMovesInFrontOnALayerPage)
{
    auto analysis = show<Steps::RoomAnalysisComponent>();
    auto& canvas = context->getRoomCanvas();
    // The context has one canvas that the pages share, and a JUCE component has one parent at a
    // time. A page that takes the canvas thereby removes it from the page that had it, which is
    // still alive here.
    EXPECT_EQ (canvas.getParentComponent(), analysis.get());

    auto layer = showLayer (2);
    layer->setVisible (false);
    layer->setVisible (true);
    ASSERT_EQ (canvas.getParentComponent(), layer.get());
    const auto placeholder = layer->findWidget<Zo::Pim::LambdaComponent> ("Component")->getBounds();
    // The canvas takes the placeholder's area less one pixel on every side. It has to be the last
    // child as well, since JUCE paints children in order and a later one would cover it.
    EXPECT_EQ (canvas.getBounds(), placeholder.reduced (1));
    EXPECT_EQ (layer->getIndexOfChildComponent (&canvas), layer->getNumChildComponents() - 1);
}

TEST_F (RoomRig, TheBadgeTellsTheStateOfTheLastCapture)
{
    auto page = show<Steps::RoomAnalysisComponent>();
    auto& badge = page->getBadge();
    EXPECT_EQ (badge.getBounds(), juce::Rectangle<int> (184, 507, 251, 112));

    struct Case
    {
        const char* what;
        int layer;
        std::function<void (RoomRig&)> steps;
        const char* result;
        int lastOk, selected;
        bool visible;
        int state;
        const char* headline;
        const char* instruction;
        bool nextEnabled;
    };
    // Stored indices count from 0 and the texts from 1: last Ok 2 and selection 3 read "Point 3
    // done." and "Point 4 ready to capture." A last Ok of -1 has no number to show, hence plain
    // "Point done." The layer has points 0 to 6, so selection 7 hides the badge, yet Next stays on
    // because all the points are Ok.
    const Case cases[] = {
        { "first point ready", 0, [] (RoomRig& r) { r.setSteps (0, "Disabled", { { 0, "Ready" } }); }, "Ready", -1, 0, true,
          Badge::ready, "", "Point 1 ready!\nClick on 'CAPTURE POINT'", false },
        { "point 3 done", 0, [] (RoomRig& r) { r.setSteps (0, "Disabled", { { 0, "Ok" }, { 1, "Ok" }, { 2, "Ok" }, { 3, "Ready" } }); },
          "Ok", 2, 3, true, Badge::done, "Point 3 done.", "Point 4 ready to capture.", false },
        { "no last point", 0, [] (RoomRig& r) { r.setSteps (0, "Disabled", { { 0, "Ok" }, { 1, "Ready" } }); }, "Ok", -1, 1, true,
          Badge::done, "Point done.", "Point 2 ready to capture.", false },
        { "last layer done", 2, [] (RoomRig& r) { r.setSteps (2, "Ok"); }, "Ok", 6, 6, true, Badge::done,
          "Point 7 done! Great Work!", "Click NEXT to proceed", true },
        { "first layer done", 0, [] (RoomRig& r) { r.setSteps (0, "Ok"); }, "Ok", 6, 6, true, Badge::done,
          "Point 7 done!\nNext Layer Ready to Capture", "Click NEXT to proceed", true },
        { "failed capture", 1, [] (RoomRig& r) { r.setSteps (1, "Ok", { { 6, "Error" } }); }, "Error", 5, 6, true, Badge::error,
          "OOPS! Something went wrong.", "Repeat the process, \nclick on 'CAPTURE POINT' again.", false },
        { "capturing", 1, [] (RoomRig& r) { r.setSteps (1, "Ok", { { 2, "InProgress" } }); }, "InProgress", 1, 2, true,
          Badge::inProgress, "", "Capture is in progress.", false },
        { "selection outside the layer", 0, [] (RoomRig& r) { r.setSteps (0, "Ok"); }, "Ok", 6, 7, false, Badge::ready, "", "",
          true },
        { "nothing to capture", 0, [] (RoomRig& r) { r.setSteps (0, "Disabled"); }, "Disabled", -1, 0, false, Badge::ready, "",
          "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The layer comes first because the steps and Next are about the current layer. Several
        // rows in succession keep the result "Ok", so the badge cannot wait for that key to
        // change; it has to follow the last Ok point, the selection and the layer too.
        set (Keys::CurrentLayerIndex, c.layer);
        c.steps (*this);
        set (Keys::AnalysisResultLastOkStepInd, c.lastOk);
        set (Keys::SelectedMeasureStepIndex, c.selected);
        set (Keys::AnalysisResultState, c.result);
        EXPECT_EQ (badge.isVisible(), c.visible);
        EXPECT_EQ (badge.getState(), c.state);
        EXPECT_EQ (badge.getHeadline(), c.headline);
        EXPECT_EQ (badge.getInstruction(), c.instruction);
        EXPECT_EQ (badge.getInfoButton().isVisible(), c.state == Badge::error);
        EXPECT_EQ (page->getNextButton()->isEnabled(), c.nextEnabled);
    }

    // Next follows each point's state at once, whatever the badge shows.
    set (Keys::CurrentLayerIndex, 0);
    setSteps (0, "Ok", { { 6, "Ready" } });
    EXPECT_FALSE (page->getNextButton()->isEnabled());
    setSteps (0, "Ok");
    EXPECT_TRUE (page->getNextButton()->isEnabled());
}

TEST_F (RoomRig, LayerTextsAndTheWayOnPerLayer)
{
    auto page = show<Steps::RoomAnalysisComponent>();
    struct Case
    {
        int layer;
        const char* title;
        const char* instruction;
        const char* next;
        const char* prev;
    };
    const Case cases[] = {
        { 0, "Layer 1", "Set the microphone approx. 15 cm / 6\" below the ear level", "RoomAnalysisLayer2", "RoomAnalysisLayer1" },
        { 1, "Layer 2", "Set the microphone approx. at the ear level.", "RoomAnalysisLayer3", "RoomAnalysisLayer2" },
        { 2, "Layer 3", "Set the microphone approx. 15 cm / 6\" above the ear level", "Save", "RoomAnalysisLayer3" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.layer);
        set (Keys::CurrentLayerIndex, c.layer);
        setSteps (c.layer, "Ok");
        EXPECT_EQ (page->findWidget<juce::Label> ("LayerTitleLabel")->getText(), c.title);
        EXPECT_EQ (page->findWidget<juce::Label> ("LayerLabel")->getText(), c.instruction);
        click (page->getNextButton());
        EXPECT_EQ (get (Keys::ViewedStepId).toString(), c.next);
        // The page is still the same object after Next, so Prev has to lead to the intro page of
        // the current layer, whatever page Next just asked for: on layer 0, Next gives
        // RoomAnalysisLayer2 and Prev RoomAnalysisLayer1.
        click (page->getPrevButton());
        EXPECT_EQ (get (Keys::ViewedStepId).toString(), c.prev);
    }

    // A capture locks the way back.
    set (Keys::CaptureInProgress, true);
    EXPECT_FALSE (page->getPrevButton()->isEnabled());
    set (Keys::CaptureInProgress, false);
    EXPECT_TRUE (page->getPrevButton()->isEnabled());
}

TEST_F (RoomRig, TheCaptureErrorAlertExplainsTheFlags)
{
    auto page = show<Steps::RoomAnalysisComponent>();
    // 0x30 is 0x10 and 0x20 together, one bit for each side. The flags are written before the
    // state, so they are in place when the error shows.
    set (Keys::AnalysisResultErrorFlags, 0x30);
    set (Keys::AnalysisResultState, "Error");
    ASSERT_TRUE (page->getBadge().getInfoButton().isVisible());
    click (&page->getBadge().getInfoButton());
    auto* alert = lastAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getTitleText(), "CAPTURE ERROR");
    // Both weak sides give the one group of lines, once.
    EXPECT_EQ (alert->getMessageText(), "It looks like the microphone signal is too weak,\n"
                                        "please go back to \"Mic Setup\" and check your mic preamp levels.");
    EXPECT_TRUE (alert->getCloseButton().isVisible());
}

// The fake device makes no callbacks: the engine never answers here (the
// road on JACK captures for real); what the page itself does is seen.
TEST_F (RoomRig, TheCaptureButtonStartsAndStopsWithARunningDevice)
{
    auto page = show<Steps::RoomAnalysisComponent>();
    auto* capture = page->findWidget<Zo::Pim::LambdaButton> ("CaptureButton");
    ASSERT_NE (capture, nullptr);
    // A running device is a precondition. Without one the click claims no capture, as the next
    // test shows, and the checks below would fail for another reason.
    ASSERT_GT (context->getEngine().getDeviceRate(), 0.0);

    click (capture);
    drain();
    EXPECT_TRUE ((bool) get (Keys::CaptureInProgress));
    EXPECT_TRUE (capture->getToggleState());
    EXPECT_FALSE (page->getPrevButton()->isEnabled());

    click (capture);
    drain();
    EXPECT_FALSE ((bool) get (Keys::CaptureInProgress));
    EXPECT_FALSE (capture->getToggleState());
    EXPECT_TRUE (page->getPrevButton()->isEnabled());
}

TEST_F (RoomRig, ACaptureWithoutADeviceClaimsNothing)
{
    noDevice();
    auto page = show<Steps::RoomAnalysisComponent>();
    click (page->findWidget<Zo::Pim::LambdaButton> ("CaptureButton"));
    drain();
    // The engine's messages are fetched by hand, with a drain on either side, so that an answer to
    // the click would have reached the page before the checks. A wrongly claimed capture could
    // otherwise show up only later.
    context->getEngine().drainEngineMessages();
    drain();
    EXPECT_FALSE ((bool) get (Keys::CaptureInProgress));
    EXPECT_TRUE (page->getPrevButton()->isEnabled());
    EXPECT_EQ (get (Keys::AnalysisResultState).toString(), "Ready");
}

//==============================================================================
struct SaveRig : RoomRig
{
    juce::File results = Zo::Products::Qel3::Common::getAnalysisResultsFolder();

    // Both result folders are emptied before each test: a correction left by another one would
    // change the count in the drop-down or raise the overwrite question where none is expected.
    void SetUp() override
    {
        RoomRig::SetUp();
        results.deleteRecursively();
        Zo::Products::Qel3::Common::getLegacyAnalysisResultsFolder().deleteRecursively();
    }

    // The folder is created here because SetUp removes it. The bytes are no real correction, just
    // a mark: when a test reads "older" back, the file was not written over.
    juce::File saved (const juce::File& folder, const juce::String& name, const juce::String& bytes = "older")
    {
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".qel3a");
        file.replaceWithText (bytes);
        return file;
    }
};

TEST_F (SaveRig, TheNameKeepsItsAllowedCharactersAndNeedsOneThatIsNotASpace)
{
    auto page = show<Steps::SaveComponent>();
    auto* label = page->findWidget<Zo::Pim::CentredLabel> ("Save");
    ASSERT_NE (label, nullptr);
    struct Case
    {
        const char* typed;
        const char* stored;
        bool next;
    };
    // The last row shows the order of the two rules: the '#' is dropped first and the rest cut to
    // 25 characters, giving "Room 1 with thirty charac". Cutting first would leave 24, ending in
    // "chara". A name of spaces is stored as typed but does not enable Next.
    const Case cases[] = {
        { "", "", false },
        { "   ", "   ", false },
        { "a", "a", true },
        { "Room #1 with thirty characters", "Room 1 with thirty charac", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        label->setText (c.typed, juce::sendNotificationSync);
        drain();
        EXPECT_EQ (get (Keys::CorrectionName).toString(), c.stored);
        EXPECT_EQ (label->getText(), c.stored);
        EXPECT_EQ (page->getNextButton()->isEnabled(), c.next);
    }

    // A blank name saves nothing even when Next is clicked some other way.
    set (Keys::CorrectionName, "   ");
    // The button is disabled for this name and would ignore a click, so the handler is called
    // directly; it has to check the name itself.
    page->onNext();
    EXPECT_EQ (lastAlert(), nullptr);
    EXPECT_FALSE (results.getChildFile ("   .qel3a").exists());
}

TEST_F (SaveRig, SpeakerCardsFollowTheKeyInTheCarousel)
{
    auto page = show<Steps::SaveComponent>();
    const auto& catalogue = State::getMonitorModelCatalogue();
    auto& view = page->getScrollView();
    ASSERT_EQ (view.getNumItems(), (int) catalogue.size());
    ASSERT_EQ (view.getNumItems(), 33);
    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (587, 386, 488, 156));

    set (Keys::CorrectionSpeaker, State::formatSpeakerId (catalogue[20].id));
    // Three cards fit side by side, so starting at 19 puts the chosen card 20 in the middle of 19,
    // 20 and 21. With more cards on both sides, both arrows are shown.
    EXPECT_EQ (view.firstVisible, 19);
    EXPECT_TRUE (dynamic_cast<juce::Button*> (view.getItem (20))->getToggleState());
    EXPECT_TRUE (page->findWidget<Zo::Pim::LambdaButton> ("LeftArrow")->isVisible());
    EXPECT_TRUE (page->findWidget<Zo::Pim::LambdaButton> ("RightArrow")->isVisible());

    click (page->findWidget<Zo::Pim::LambdaButton> ("RightArrow"));
    click (dynamic_cast<juce::Button*> (view.getItem (22)));
    drain();
    const auto id = get (Keys::CorrectionSpeaker).toString();
    EXPECT_EQ (id, State::formatSpeakerId (catalogue[22].id));
    EXPECT_EQ (id.length(), 32);
    EXPECT_EQ (id, id.toUpperCase());
    EXPECT_FALSE (dynamic_cast<juce::Button*> (view.getItem (20))->getToggleState());
}

TEST_F (SaveRig, TheDropDownIsReadAnewAndAPickWritesTheName)
{
    auto page = show<Steps::SaveComponent>();
    auto* combo = page->findWidget<juce::ComboBox> ("ComboBox");
    ASSERT_NE (combo, nullptr);
    bool itself = true, children = true;
    combo->getInterceptsMouseClicks (itself, children);
    EXPECT_FALSE (itself || children);

    saved (results, "Room B");
    page->refillSavedCorrections();
    EXPECT_EQ (combo->getNumItems(), 1);
    saved (Zo::Products::Qel3::Common::getLegacyAnalysisResultsFolder(), "Old Room");
    page->refillSavedCorrections();
    ASSERT_EQ (combo->getNumItems(), 2);

    const int index = combo->getItemText (0) == "Old Room" ? 0 : 1;
    combo->setSelectedItemIndex (index, juce::sendNotificationSync);
    drain();
    EXPECT_EQ (get (Keys::CorrectionName).toString(), "Old Room");
    EXPECT_EQ (page->findWidget<Zo::Pim::CentredLabel> ("Save")->getText(), "Old Room");
}

TEST_F (SaveRig, ASavedNameAsksBeforeAnythingIsReplacedAndAFailedSaveStays)
{
    auto page = show<Steps::SaveComponent>();
    const auto older = saved (results, "Room A");
    set (Keys::ViewedStepId, "Save");

    set (Keys::CorrectionName, "Room A");
    click (page->getNextButton());
    auto* alert = lastAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getTitleText(), "WARNING");
    EXPECT_EQ (alert->getTitleColour(), juce::Colour (0xfff26522));
    EXPECT_EQ (alert->getMessageText(), "Correction 'Room A' already exists.\n Overwrite it?");
    EXPECT_FALSE (alert->getCloseButton().isVisible());

    // Button0 declines and Button1 agrees. Declining closes the alert, so the pointer taken above
    // must not be used after this.
    click (button (*alert, "Button0"));
    EXPECT_EQ (lastAlert(), nullptr);
    EXPECT_EQ (older.loadFileAsString(), "older");
    EXPECT_EQ (get (Keys::ViewedStepId).toString(), "Save");

    // Without recordings the save fails: the page stays and says why, and
    // the older file is kept.
    click (page->getNextButton());
    ASSERT_NE (lastAlert(), nullptr);
    click (button (*lastAlert(), "Button1"));
    // Agreeing leads to a second alert. Since the file still reads "older" afterwards, the save
    // has to fail before anything is written over it.
    auto* failure = lastAlert();
    ASSERT_NE (failure, nullptr);
    EXPECT_NE (failure->getTitleText(), "WARNING");
    EXPECT_TRUE (failure->getMessageText().contains ("incomplete"));
    EXPECT_EQ (get (Keys::ViewedStepId).toString(), "Save");
    EXPECT_EQ (older.loadFileAsString(), "older");

    // Letter case makes another name: no question, straight to the save.
    holder.closeAllModalWindows();
    // The earlier failure has just been closed, so the alert found below comes from this click and
    // cannot be mistaken for the old one.
    set (Keys::CorrectionName, "room a");
    click (page->getNextButton());
    ASSERT_NE (lastAlert(), nullptr);
    EXPECT_NE (lastAlert()->getTitleText(), "WARNING");
}

//==============================================================================
// What a user sees, kept as pictures when QEL_SCREENSHOT_DIR is set.
TEST_F (SaveRig, PagesAsAUserSeesThem)
{
    {
        auto page = show<Steps::RoomAnalysisComponent>();
        set (Keys::CurrentLayerIndex, 0);
        setSteps (0, "Disabled", { { 0, "Ok" }, { 1, "Error" } });
        set (Keys::SelectedMeasureStepIndex, 1);
        set (Keys::AnalysisResultErrorFlags, 0x30);
        set (Keys::AnalysisResultState, "Error");
        Zo::Testing::keepPicture (holder, "RoomAnalysis-error");
        click (&page->getBadge().getInfoButton());
        ASSERT_NE (lastAlert(), nullptr);
        Zo::Testing::keepPicture (holder, "RoomAnalysis-error-alert");
        holder.closeAllModalWindows();
        page->setVisible (false);
    }
    {
        auto page = show<Steps::SaveComponent>();
        set (Keys::CorrectionName, "Studio A");
        set (Keys::CorrectionSpeaker, State::formatSpeakerId (State::getMonitorModelCatalogue()[20].id));
        // The picture is checked as well as kept. The carousel starts at 587, 386 and a card
        // follows every 166 pixels, so the square for i = 1 starts at x = 587 + 166 + 20 = 773 and
        // y = 406. More than 20 distinct colours in it rule out a card left blank.
        auto image = Zo::Testing::keepPicture (holder, "Save");
        // Every visible card shows its monitor's picture.
        for (int i = 0; i < 3; ++i)
            EXPECT_GT (Zo::Testing::distinctColours (image, { 587 + 166 * i + 20, 386 + 20, 116, 116 }, 2), 20u) << i;
        saved (results, "Studio A");
        click (page->getNextButton());
        ASSERT_NE (lastAlert(), nullptr);
        Zo::Testing::keepPicture (holder, "Save-warning");
    }
}

// The save runs away from the message thread: Next shows its progress and
// neither button can be used until it ends; then the page says why it
// failed (silent recordings make no spectrum) and both buttons are back.
TEST_F (SaveRig, TheSaveShowsItIsBusyAndThenSaysWhyItFailed)
{
    auto page = show<Steps::SaveComponent>();
    set (Keys::ViewedStepId, "Save");
    set (Keys::CorrectionName, "Quiet Room");
    const double rate = (double) get (Keys::SampleRate);
    // Each call makes a buffer of its own, and the var shares ownership of it through the
    // reference count. A new AudioBuffer is not zeroed, so clear is what makes it silent.
    const auto silence = [rate] {
        juce::AudioBuffer<float> audio (1, 4800);
        audio.clear();
        return juce::var (new State::RefCountedAudioBuffer (std::move (audio), rate));
    };
    // Every point gets four sweeps and both tails, so the save gets past the complaint about
    // incomplete recordings and fails only later, for want of a spectrum. The old children go
    // first, which leaves exactly four sweeps however many there were.
    for (auto layer : context->getRootNode().getChildren())
        for (auto position : layer.getChildren())
        {
            position.removeAllChildren();
            for (int s = 0; s < 4; ++s)
            {
                State::Node sweep (Keys::SingleSweepData);
                sweep.setProperty (Keys::DataL, silence());
                sweep.setProperty (Keys::DataR, silence());
                position.addChild (sweep);
            }
            position.setProperty (Keys::RecordedTailL, silence());
            position.setProperty (Keys::RecordedTailR, silence());
        }
    drain();

    const auto nextText = [&page] {
        return page->getBuilder()->getNode ("Next").getChildWithName ("LambdaButtonNextBackQel3").getProperty ("Text").toString();
    };
    ASSERT_EQ (nextText(), "Next");
    // Calling the handler directly leaves the message loop alone, so the busy state can be checked
    // before the save can report its end. click would run the loop for 20 ms, and the alert might
    // already be there.
    page->onNext();
    EXPECT_TRUE (page->isSaving());
    EXPECT_TRUE (nextText().startsWith ("Saving")) << nextText();
    EXPECT_FALSE (page->getNextButton()->isEnabled());
    EXPECT_FALSE (page->getPrevButton()->isEnabled());
    page->onNext(); // a second click while busy starts nothing

    // The end of the save reaches the page through the message loop, so waiting means running the
    // loop in short turns. The 20 seconds are a limit, not a delay: the wait ends with the first
    // alert, and the assertion after it catches a save that reported nothing.
    const auto until = juce::Time::getMillisecondCounter() + 20000;
    while (lastAlert() == nullptr && juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_NE (lastAlert(), nullptr);
    EXPECT_TRUE (lastAlert()->getMessageText().contains ("no usable room spectrum")) << lastAlert()->getMessageText();
    EXPECT_FALSE (page->isSaving());
    EXPECT_EQ (nextText(), "Next");
    EXPECT_TRUE (page->getNextButton()->isEnabled());
    EXPECT_TRUE (page->getPrevButton()->isEnabled());
    EXPECT_EQ (get (Keys::ViewedStepId).toString(), "Save");
    EXPECT_FALSE (results.getChildFile ("Quiet Room.qel3a").exists());
}
