// The set-up pages of the wizard on a fake audio device: microphone,
// audio set-up, listening area, microphone position and level test.
#include "analysis/app/steps/AudioSetupComponent.h"
#include "analysis/app/steps/LevelTestingComponent.h"
#include "analysis/app/steps/ListeningAreaSelectionComponent.h"
#include "analysis/app/steps/MicPositioningComponent.h"
#include "analysis/app/steps/MicSelectionComponent.h"
#include "analysis/app/widgets/RoomCanvas.h"
#include "common/gui/windows/AlertWindow.h"
#include "common/state/MicResponse.h"
#include "common/state/ProductFolders.h"
#include "tests/analysis/app/PageRig.h"
#include "tests/analysis/app/ProgramTestSupport.h"
#include "tests/support/SpecialFiles.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/layout/LambdaComponent.h"
#include "toolkit/widgets/meters/LambdaMeter.h"
#include "toolkit/widgets/windows/ModalWindow.h"

#include <set>

using namespace Zo::Products::Qel3::Analysis;
using Zo::Products::Qel3::Common::State::MicResponse;
using Zo::Testing::FakeAudioDeviceType;
using Zo::Testing::FakeDeviceProfile;
using Zo::Testing::PageRig;
namespace Keys = Zo::Products::Qel3::Common::State::AnalysisIds;

namespace
{
// Here too the initialisers do the work: they run during static initialisation, ahead of the
// fixture and the tests.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool pack = Zo::Testing::useBuiltResourcePack();

// A null pointer counts as off. Anything else passed in must be a juce::Button, because the result
// of the cast is used directly.
bool isOn (juce::Component* c) { return c != nullptr && dynamic_cast<juce::Button*> (c)->getToggleState(); }
} // namespace

//==============================================================================
TEST_F (PageRig, MicrophoneCardsStartOnTheDefaultAndScrollOneAtATime)
{
    auto page = show<Steps::MicSelectionComponent>();
    auto& view = page->getScrollView();
    ASSERT_EQ (view.getNumItems(), 4);
    // Three of the four cards fit into this area: at the start items 0 to 2 are in view and item 3
    // is not.
    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (70, 330, 1000, 300));
    EXPECT_TRUE (isOn (view.getItem (2))); // "MEMS", the key's default
    EXPECT_FALSE (isOn (view.getItem (0)));

    auto* right = page->findWidget<Zo::Pim::LambdaButton> ("RightArrow");
    auto* left = page->findWidget<Zo::Pim::LambdaButton> ("LeftArrow");
    ASSERT_TRUE (right != nullptr && left != nullptr);
    // An arrow is shown only when there is a card left to reach on its side. With four cards and
    // three in view there is a single step between the two ends.
    EXPECT_TRUE (right->isVisible());
    EXPECT_FALSE (left->isVisible());
    EXPECT_TRUE (view.getItem (2)->isVisible());
    EXPECT_FALSE (view.getItem (3)->isVisible());

    right->triggerClick();
    // triggerClick posts a message, so the loop has to turn before the click has any effect.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (right->isVisible());
    EXPECT_TRUE (left->isVisible());
    EXPECT_TRUE (view.getItem (3)->isVisible());
    // One step moves the view by one card, from items 0 to 2 to items 1 to 3.
    EXPECT_FALSE (view.getItem (0)->isVisible());

    // Radio behaviour through the key.
    dynamic_cast<juce::Button*> (view.getItem (0))->triggerClick();
    // Card 0 is scrolled out of view at this point; the posted click reaches it all the same.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    drain();
    EXPECT_EQ (get (Keys::SelectedMicType).toString(), "Condenser");
    EXPECT_TRUE (isOn (view.getItem (0)));
    EXPECT_FALSE (isOn (view.getItem (2)));
}

TEST_F (PageRig, MicrophoneLabelsFollowTheType)
{
    auto page = show<Steps::MicSelectionComponent>();
    for (const char* type : { "Generic", "Condenser", "CondenserOrange", "MEMS" })
    {
        // The checks follow without a pump in between, so the page must have taken over the new
        // type by the time this returns.
        set (Keys::SelectedMicType, type);
        const bool generic = juce::String (type) == "Generic";
        // The two labels exclude each other: LabelMic and the info button belong to the three
        // named types, LabelMic2 to "Generic" alone.
        EXPECT_EQ (page->findWidget<juce::Label> ("LabelMic")->isVisible(), ! generic) << type;
        EXPECT_EQ (page->findWidget<Zo::Pim::LambdaButton> ("InfoGenericMic")->isVisible(), ! generic) << type;
        EXPECT_EQ (page->findWidget<juce::Label> ("LabelMic2")->isVisible(), generic) << type;
    }
}

TEST_F (PageRig, ACalibrationFileIsStoredUnderItsNameOrRefusedWithAnAlert)
{
    auto page = show<Steps::MicSelectionComponent>();
    // Alerts are children of the holder. The loop does not stop at the first match, so the last
    // one in child order supplies the text, and without an alert the text is empty.
    const auto lastAlertText = [this] {
        juce::String text;
        for (auto* child : holder.getChildren())
            if (auto* alert = dynamic_cast<Zo::Products::Qel3::Common::Components::AlertWindow*> (child))
                text = alert->getMessageText();
        return text;
    };

    // Refused before any calibration: the alert says none is in use.
    page->loadCalibrationFrom (writeFile ("Empty.txt", "no numbers here\n"));
    ASSERT_EQ (numAlerts(), 1);
    EXPECT_TRUE (lastAlertText().contains ("No calibration is in use")) << lastAlertText();
    EXPECT_FALSE (lastAlertText().contains ("loaded before")) << lastAlertText();
    // Closing the alert brings the count back to zero, which the check after the next, accepted
    // file relies on.
    holder.closeAllModalWindows();

    // Only the last extension is cut off, so "My.Mic.cal.txt" is stored as "My.Mic.cal". The
    // "Sens" line is not a point: three of the four lines remain.
    page->loadCalibrationFrom (writeFile ("My.Mic.cal.txt", "Sens -3.2 dB\n20 1\n1000 0\n20000 3\n"));
    EXPECT_EQ (get (Keys::SelectedMicType).toString(), "Generic");
    EXPECT_EQ (get (Keys::CustomMicResponseName).toString(), "My.Mic.cal");
    auto stored = MicResponse::fromVar (get (Keys::CustomMicResponse));
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->frequencies, (std::vector<float> { 20, 1000, 20000 }));
    EXPECT_EQ (numAlerts(), 0);

    // Without a dot the whole file name is kept, and a single point is enough for a calibration.
    page->loadCalibrationFrom (writeFile ("NoExtension", "100 2\n"));
    EXPECT_EQ (get (Keys::CustomMicResponseName).toString(), "NoExtension");

    // Decimal levels only: the reader skips every line. The page says so and
    // keeps what it had instead of storing an empty calibration.
    stored = MicResponse::fromVar (get (Keys::CustomMicResponse));
    // Moves the type away from "Generic", so that the check below can tell that a refused file
    // selects it too.
    set (Keys::SelectedMicType, "MEMS");
    page->loadCalibrationFrom (writeFile ("Decimals.txt", "20 -1.5\n1000 0.0\n20000 2.5\n"));
    EXPECT_EQ (numAlerts(), 1);
    EXPECT_TRUE (lastAlertText().contains ("\"NoExtension\" loaded before stays in use")) << lastAlertText();
    EXPECT_EQ (get (Keys::SelectedMicType).toString(), "Generic");
    EXPECT_EQ (get (Keys::CustomMicResponseName).toString(), "NoExtension");
    // Compares pointers, so the stored response must be the very same object and not a copy with
    // equal points.
    EXPECT_EQ (MicResponse::fromVar (get (Keys::CustomMicResponse)), stored);

    page->loadCalibrationFrom (Zo::Testing::getTestHome().getChildFile ("Missing.txt"));
    // The alert from the decimal file is still open, so the missing file makes it two.
    EXPECT_EQ (numAlerts(), 2);
    EXPECT_EQ (get (Keys::CustomMicResponseName).toString(), "NoExtension");
    holder.closeAllModalWindows();
}

// What a careless or hostile pick of a calibration file may be: each is
// refused at once with the page's alert, and the calibration loaded before
// stays.
TEST_F (PageRig, HostileCalibrationFilesAreRefusedWithAnAlert)
{
    auto page = show<Steps::MicSelectionComponent>();
    page->loadCalibrationFrom (writeFile ("Good.txt", "20 1\n1000 0\n20000 3\n"));
    // Kept as the reference for the loop below, which compares by identity.
    const auto good = MicResponse::fromVar (get (Keys::CustomMicResponse));
    ASSERT_NE (good, nullptr);

    const auto folder = Zo::Testing::getTestHome().getChildFile ("Calibrations");
    // Writes the bytes exactly as given, including zero bytes and broken text, which the size
    // taken from the std::string makes possible.
    const auto raw = [&] (const char* name, const std::string& bytes) {
        const auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    };
    // Each entry breaks one thing: falling frequencies (500 after 1000), a level of 3000, a
    // frequency of 0, one byte more than maxFileBytes, a UTF-8 sequence cut after its first byte,
    // and UTF-16 text. The UTF-16 literal is split so that a digit is not read as part of the
    // escape before it, and it needs its length of 12, since the constructor would otherwise stop
    // at the first zero byte, after three.
    std::vector<juce::File> files = {
        writeFile ("Descending.txt", "20 1\n1000 0\n500 3\n"),
        writeFile ("Loud.txt", "20 1\n1000 3000\n20000 3\n"),
        writeFile ("ZeroHz.txt", "0 1\n1000 0\n"),
        writeFile ("Huge.txt", juce::String::repeatedString ("#", (int) MicResponse::maxFileBytes + 1)),
        raw ("CutUtf8.txt", "20 1\n1000 0\n\xc3"),
        raw ("Utf16.txt", std::string ("\xff\xfe"
                                       "2\0"
                                       "0\0 \0"
                                       "1\0\n\0",
                                       12)),
    };
    for (const auto kind : Zo::Testing::allSpecialFiles)
    {
        // The number of the kind goes into the file name, so each kind has its own path and a
        // failure message shows which one it was.
        const auto at = folder.getChildFile (juce::String ("Special") + juce::String ((int) kind) + ".txt");
        Zo::Testing::plantSpecialFile (kind, at, folder.getChildFile ("behind" + juce::String ((int) kind)));
        files.push_back (at);
    }

    // The alerts stay open during the loop, so the expected count grows by exactly one per file.
    // Two alerts for one file, or none, would fail.
    int alerts = numAlerts();
    for (const auto& file : files)
    {
        page->loadCalibrationFrom (file);
        EXPECT_EQ (numAlerts(), ++alerts) << file.getFileName();
        EXPECT_EQ (MicResponse::fromVar (get (Keys::CustomMicResponse)), good) << file.getFileName();
        EXPECT_EQ (get (Keys::CustomMicResponseName).toString(), "Good");
    }
    holder.closeAllModalWindows();
    // Removes the planted special files together with the rest, so that later tests do not come
    // across them.
    folder.deleteRecursively();
}

// A real calibration of two megabytes once made a settings file the program
// then refused for good, so that every later choice was lost. The stored
// response is thinned to a bounded number of points; the settings survive a
// restart, and a later change is saved too.
TEST_F (PageRig, ALargeCalibrationKeepsTheSettingsReadableAcrossRestarts)
{
    using Zo::Products::Qel3::Common::ProductContext;
    // The path comes from the same options function the product has, so the size check below looks
    // at the real settings file.
    const auto settings = ProductContext::makeSettingsOptions ("Qel3 Analysis").getDefaultFile();
    // Built in a stream: appending to a String copies it each time.
    juce::MemoryOutputStream lines;
    // Gives 200000 lines with whole-number levels from 0 to 6, such as "8 1" for f = 8, in about
    // 1.7 million bytes. Whole numbers matter, as the reader skips lines with decimal levels.
    for (int f = 1; f <= 200000; ++f)
        lines << f << " " << (f % 7) << "\n";
    const auto text = lines.toString();
    {
        // The page lives in its own block, because it refers to the context, which the restart
        // below destroys.
        auto page = show<Steps::MicSelectionComponent>();
        page->loadCalibrationFrom (writeFile ("Large.txt", text));
        const auto stored = MicResponse::fromVar (get (Keys::CustomMicResponse));
        ASSERT_NE (stored, nullptr);
        // Thinning must use the full number of points allowed and keep both ends, so the curve
        // still covers 1 to 200000 Hz.
        EXPECT_EQ ((int) stored->frequencies.size(), MicResponse::maxPoints);
        EXPECT_EQ (stored->frequencies.front(), 1.0f);
        EXPECT_EQ (stored->frequencies.back(), 200000.0f);
    }

    const auto restart = [this] {
        // The old context has to be gone before the new one is built. Assigning the new one alone
        // would leave both alive for a moment, working with the same settings file.
        context.reset();
        Zo::Products::Qel3::Analysis::Engine::DeviceBackend backend;
        // The same profile again, so the restarted program finds the same fake interface.
        backend.customType = std::make_unique<FakeAudioDeviceType> (profile);
        context = std::make_unique<Zo::Products::Qel3::Analysis::AnalysisContext> (std::move (backend));
    };
    restart();
    EXPECT_LT (settings.getSize(), Zo::Products::Qel3::Common::maxSettingsFileBytes);
    EXPECT_EQ (get (Keys::CustomMicResponseName).toString(), "Large");
    const auto reloaded = MicResponse::fromVar (get (Keys::CustomMicResponse));
    ASSERT_NE (reloaded, nullptr);
    // Reading the settings back must not thin the response any further.
    EXPECT_EQ ((int) reloaded->frequencies.size(), MicResponse::maxPoints);

    // The load had selected "Generic", so this is a real change, made after the large calibration
    // was already in the settings.
    set (Keys::SelectedMicType, "MEMS");
    restart();
    EXPECT_EQ (get (Keys::SelectedMicType).toString(), "MEMS");
    // "MEMS" is also the default of its key and would appear with lost settings as well. The name
    // is what proves that the file was read.
    EXPECT_EQ (get (Keys::CustomMicResponseName).toString(), "Large");
}

// Asking for a file selects the generic microphone at once, before the dialog is answered.
// Cancelling leaves that choice in place and must not touch the calibration.
TEST_F (PageRig, CancellingTheFileDialogOnlySelectsTheGenericMicrophone)
{
    auto page = show<Steps::MicSelectionComponent>();
    // A marker: if the cancelled dialog stored anything, this name would be replaced or cleared.
    set (Keys::CustomMicResponseName, "Before");
    page->loadCalibrationFile();
    // Read straight after the call, with no message handled, so the selection is made in the call
    // itself and not in the dialog's answer.
    EXPECT_EQ (get (Keys::SelectedMicType).toString(), "Generic");

    // JUCE's own dialog is modal: cancel it as its button would.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 5000));
    // Zero is the result of a cancelled dialog. The modal state ends through the message loop,
    // hence the second wait.
    juce::Component::getCurrentlyModalComponent()->exitModalState (0);
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 5000));
    // Gives the chooser's callback time to run before the keys are read; otherwise an unwanted
    // change could come after the checks.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    drain();
    EXPECT_EQ (get (Keys::SelectedMicType).toString(), "Generic");
    EXPECT_EQ (get (Keys::CustomMicResponseName).toString(), "Before");
    // The page still holds the chooser after the dialog has closed, and the empty result list is
    // how a cancel shows.
    ASSERT_NE (page->getFileChooser(), nullptr);
    EXPECT_TRUE (page->getFileChooser()->getResults().isEmpty());
}

//==============================================================================
TEST_F (PageRig, AudioSetupListsWhatTheDeviceOffers)
{
    // The fake device shares this profile. Applying the unchanged settings again makes the engine
    // take up the new list.
    profile->bufferSizes = { 64, 96, 128, 256, 512, 1024, 2048, 4096, 8192 };
    context->getEngine().applyDeviceSetup (context->getEngine().getSettings());
    auto page = show<Steps::AudioSetupComponent>();

    auto* sizes = page->findWidget<juce::ComboBox> ("Buffersize");
    ASSERT_NE (sizes, nullptr);
    juce::StringArray texts;
    for (int i = 0; i < sizes->getNumItems(); ++i)
        texts.add (sizes->getItemText (i) + "=" + juce::String (sizes->getItemId (i)));
    // The id of each item is the buffer size itself. Of the nine sizes offered, 64, 96 and 8192
    // are left out.
    EXPECT_EQ (texts.joinIntoString (" "), "128=128 256=256 512=512 1024=1024 2048=2048 4096=4096");

    // A "SampleRate" combo box, when a panel makes it one: the same refill.
    juce::ComboBox rates;
    EXPECT_EQ (page->findWidget<juce::Label> ("SampleRate")->getText(), "48000 Hz");
    // The id is the rate in whole hertz. An id of 0 means "nothing selected" in a juce::ComboBox,
    // so 0.4, which rounds to 0, must not become an item: three rates go in and two come out.
    Steps::AudioSetupComponent::fillRates (rates, { 44100.0, 48000.0, 0.4 });
    ASSERT_EQ (rates.getNumItems(), 2);
    EXPECT_EQ (rates.getItemText (0), "44100 Hz");
    EXPECT_EQ (rates.getItemId (0), 44100);
    EXPECT_EQ (rates.getItemText (1), "48000 Hz");

    auto* output = page->findWidget<juce::ComboBox> ("OutputDevice");
    EXPECT_EQ (output->getText(), "Fake Interface");
    // "Fake" is the name of the device type, put into the sentence by the page.
    EXPECT_EQ (output->getTextWhenNoChoicesAvailable(), "No Fake devices available");
    EXPECT_EQ (output->getTextWhenNothingSelected(), "Select an output device");
    EXPECT_TRUE (page->getNextButton()->isEnabled());

    // A rate the interface refuses: the page says why and shows what runs.
    auto* error = page->findWidget<juce::Label> ("DeviceErrorLabel");
    ASSERT_NE (error, nullptr);
    EXPECT_EQ (error->getText(), "");
    // The refusal has to be in the profile before the key changes, since the change is what asks
    // the device for the new rate.
    profile->refusedRates = { 44100.0 };
    set (Keys::SampleRate, 44100.0);
    drain();
    EXPECT_TRUE (error->getText().contains ("44100")) << error->getText();
    // The label follows the running device and not the request. As the device still runs at 48000
    // Hz, Next stays enabled.
    EXPECT_EQ (page->findWidget<juce::Label> ("SampleRate")->getText(), "48000 Hz");
    EXPECT_TRUE (page->getNextButton()->isEnabled());
}

TEST_F (PageRig, AChannelTheDeviceLacksShowsThePlaceholderAndDisablesNext)
{
    auto page = show<Steps::AudioSetupComponent>();
    auto* left = page->findWidget<juce::ComboBox> ("OutputLeft");
    ASSERT_NE (left, nullptr);
    // The keys count channels from zero and the names from one, so 1 is shown as "Out 2". Left and
    // right are swapped here, which is a valid choice.
    set (Keys::OutputLeft, 1);
    set (Keys::OutputRight, 0);
    EXPECT_EQ (left->getText(), "Out 2");
    EXPECT_TRUE (page->getNextButton()->isEnabled());

    // With one output only index 0 is left, so the stored left channel 1 points past the end.
    profile->numOutputs = 1;
    context->getEngine().applyDeviceSetup (context->getEngine().getSettings());
    drain();
    // Id 0 is how a juce::ComboBox reports that nothing is selected; it then shows the placeholder
    // text.
    EXPECT_EQ (left->getSelectedId(), 0);
    EXPECT_EQ (left->getTextWhenNothingSelected(), "Select an output channel");
    // The key keeps the user's choice although the box cannot show it. Only the display and the
    // Next button react to the missing channel.
    EXPECT_EQ ((int) get (Keys::OutputLeft), 1);
    EXPECT_FALSE (page->getNextButton()->isEnabled());
}

TEST_F (PageRig, NoDeviceTypeLeavesEveryListEmpty)
{
    // The backend is handed over when a context is built, so a different device type needs a new
    // context. The fixture's own is released first, so that the two do not overlap.
    Engine::DeviceBackend none;
    none.typeName = "NoSuchType";
    context.reset();
    context = std::make_unique<AnalysisContext> (std::move (none));
    auto page = show<Steps::AudioSetupComponent>();
    for (const char* id : { "OutputDevice", "InputDevice", "OutputLeft", "OutputRight", "MicrophoneChannel", "Buffersize" })
        EXPECT_EQ (page->findWidget<juce::ComboBox> (id)->getNumItems(), 0) << id;
    for (const char* id : { "OutputDevice", "InputDevice" })
    {
        EXPECT_EQ (page->findWidget<juce::ComboBox> (id)->getTextWhenNoChoicesAvailable(), "No NoSuchType devices available");
        EXPECT_EQ (page->findWidget<juce::ComboBox> (id)->getText(), "");
        // With devices in the list this text would be "Select an output device". An empty list has
        // nothing to select, so both placeholder texts say the same.
        EXPECT_EQ (page->findWidget<juce::ComboBox> (id)->getTextWhenNothingSelected(), "No NoSuchType devices available");
    }
    EXPECT_FALSE (page->getNextButton()->isEnabled());
}

//==============================================================================
TEST_F (PageRig, ListeningAreaButtonsAndTheRoomCanvasMovingBetweenPages)
{
    // Both pages are alive at once and share the single room canvas of the context.
    auto area = show<Steps::ListeningAreaSelectionComponent>();
    auto position = show<Steps::MicPositioningComponent>();
    EXPECT_TRUE (isOn (area->findWidget<Zo::Pim::LambdaButton> ("Studio1")));

    area->findWidget<Zo::Pim::LambdaButton> ("Moviemixing")->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    drain();
    // The id of the button and the value it stores are different names: "Moviemixing" writes
    // "MovieTheater".
    EXPECT_EQ (get (Keys::ListeningArea).toString(), "MovieTheater");
    for (const char* id : { "Studio1", "Studio2", "Studio1plus", "ProjectStudio" })
        EXPECT_FALSE (isOn (area->findWidget<Zo::Pim::LambdaButton> (id))) << id;

    // A component has one parent at a time, so the page that becomes visible takes the canvas away
    // from the other.
    auto& room = context->getRoomCanvas();
    area->setVisible (false);
    // Setting a component visible that already is causes no change, so the page is hidden first to
    // make the next call count.
    position->setVisible (false);
    position->setVisible (true);
    EXPECT_EQ (room.getParentComponent(), position.get());
    const auto placeholder = position->findWidget<Zo::Pim::LambdaComponent> ("Component")->getBounds();
    // The canvas sits one pixel inside its placeholder on each side, which leaves the border free.
    EXPECT_EQ (room.getBounds(), placeholder.reduced (1));
    area->setVisible (true);
    EXPECT_EQ (room.getParentComponent(), area.get());
    // The last child is drawn in front, so the canvas must not end up behind the page's other
    // widgets.
    EXPECT_EQ (area->getIndexOfChildComponent (&room), area->getNumChildComponents() - 1);

    juce::Component page;
    juce::Component narrow;
    // Two pixels wide: one pixel taken off on each side leaves a width of 0, the smallest case
    // that must still work.
    narrow.setBounds (10, 10, 2, 50);
    Widgets::placeRoomCanvas (page, &narrow, room);
    EXPECT_EQ (room.getWidth(), 0);
    Widgets::placeRoomCanvas (page, nullptr, room); // no placeholder: stays
    EXPECT_EQ (room.getParentComponent(), &page);
}

TEST_F (PageRig, MicrophonePositionByType)
{
    auto page = show<Steps::MicPositioningComponent>();
    // The type decides both the drawing and the label. The two condensers share the vertical
    // drawing; the other two are held horizontally and have a drawing each.
    const struct
    {
        const char* type;
        const char* drawing;
        bool vertical;
    } cases[] = {
        { "Condenser", "SVG/HeadWithVerGenericMic.svg", true },
        { "CondenserOrange", "SVG/HeadWithVerGenericMic.svg", true },
        { "MEMS", "SVG/HeadWithHorMic.svg", false },
        { "Generic", "SVG/HeadWithHorGenericMic.svg", false },
    };
    auto* svg = page->findWidget<Zo::Pim::LambdaComponent> ("SVG");
    for (const auto& c : cases)
    {
        set (Keys::SelectedMicType, c.type);
        EXPECT_EQ (Steps::MicPositioningComponent::drawingFor (c.type), c.drawing);
        // The id starts with a blank, which belongs to the name the lookup needs.
        EXPECT_EQ (page->findWidget<juce::Label> (" vertically Label")->isVisible(), c.vertical) << c.type;
        EXPECT_EQ (page->findWidget<juce::Label> ("horizontally Label")->isVisible(), ! c.vertical) << c.type;
        // One drawable after each change: the new drawing replaces the old one and is not laid
        // over it.
        ASSERT_EQ (svg->getOwnedDrawables().size(), 1) << c.type;
        // The path must also lead to a drawing that can be loaded, not just match the table.
        EXPECT_NE (context->loadDrawable (c.drawing), nullptr);
    }
}

//==============================================================================
TEST (LevelTesting, TheWindowAndTheMeterScale)
{
    // The window runs from -30 dB to -10 dB, and both ends are outside: 10^(-30/20) is 0.0316228
    // and 10^(-10/20) is 0.316228. The next two values lie just within, at about -29.98 dB and
    // -10.001 dB.
    EXPECT_FALSE (Steps::LevelTestingComponent::isInsideWindow (0.031622775f));
    EXPECT_FALSE (Steps::LevelTestingComponent::isInsideWindow (0.31622776f));
    EXPECT_TRUE (Steps::LevelTestingComponent::isInsideWindow (0.0317f));
    EXPECT_TRUE (Steps::LevelTestingComponent::isInsideWindow (0.3162f));
    EXPECT_FALSE (Steps::LevelTestingComponent::isInsideWindow (0.0f));

    const auto scale = Steps::LevelTestingComponent::makeMeterScale();
    const struct
    {
        // The scale starts at -70 dB, and lower levels stay at 0. It is not linear in dB: the 20
        // dB from -30 to -10 take up a third of the length, the 20 dB from -50 to -30 about 0.29,
        // and the top 10 dB only about 0.08.
        double db, proportion;
    } cases[] = { { -80.0, 0.0 }, { -70.0, 0.0 }, { -50.0, 0.2917 }, { -30.0, 0.5833 }, { -10.0, 0.9166 }, { 0.0, 1.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR (scale.valueToProportion (c.db), c.proportion, 1e-4) << c.db;
}

TEST_F (PageRig, LevelTestDoneStateAndTheFade)
{
    auto page = show<Steps::LevelTestingComponent>();
    auto* meter = page->findWidget<Zo::Pim::LambdaMeter> ("MicLevelMeter");
    auto* done = page->findWidget<Zo::Pim::LambdaButton> ("DoneLevel");
    auto* ok = page->findWidget<juce::Label> ("OKLabel");
    auto* circle = page->findWidget<Zo::Pim::LambdaComponent> ("TestProgressCircle");
    // The widgets that fade together. The circle is kept apart because only its visibility is
    // checked.
    const juce::Component* testWidgets[] = { meter, page->findWidget<juce::Label> ("InputLabel"),
                                             page->findWidget<Zo::Pim::LambdaComponent> ("CorrectStart"),
                                             page->findWidget<juce::Label> ("CorrectLabel"),
                                             page->findWidget<Zo::Pim::LambdaComponent> ("CorrectEnd") };
    // The loops below use these pointers directly, so a missing widget has to end the test here.
    for (auto* w : testWidgets)
        ASSERT_NE (w, nullptr);
    ASSERT_TRUE (done != nullptr && ok != nullptr && circle != nullptr);
    EXPECT_FALSE (done->isVisible());
    EXPECT_FALSE (page->getNextButton()->isEnabled());

    // The first case is the passed view, the second the test view. The order matters: the fade
    // further down starts from the state the second case leaves behind.
    const struct
    {
        bool ok;
        bool testShown, doneShown;
        float okAlpha;
    } cases[] = { { true, false, true, 0.0f }, { false, true, false, 1.0f } };
    for (const auto& c : cases)
    {
        page->applyDoneState (c.ok);
        for (auto* w : testWidgets)
        {
            EXPECT_EQ (w->isVisible(), c.testShown);
            // Full opacity even while hidden, so the widgets are not left transparent when they
            // are shown again.
            EXPECT_EQ (w->getAlpha(), 1.0f);
        }
        EXPECT_EQ (circle->isVisible(), c.testShown);
        EXPECT_EQ (done->isVisible(), c.doneShown);
        EXPECT_EQ (ok->getAlpha(), c.okAlpha);
    }

    // Success: the badge fades in over a quarter of a second, then the test
    // widgets are hidden, not only transparent, and Next is enabled.
    set (Keys::LevelTestIsOK, true);
    // The badge must be visible from the start of the fade to be seen appearing, and Next does not
    // wait for the end of it.
    EXPECT_TRUE (done->isVisible());
    EXPECT_TRUE (page->getNextButton()->isEnabled());
    // The test moves the animator by hand, so it does not depend on a clock: 0.125 of 0.25 seconds
    // is half way, with both sides at an alpha of about 0.5.
    page->getFadeAnimator().advance (0.125);
    EXPECT_NEAR (meter->getAlpha(), 0.5f, 0.01f);
    EXPECT_NEAR (done->getAlpha(), 0.5f, 0.01f);
    EXPECT_TRUE (meter->isVisible());
    // The two steps add up to the full 0.25 seconds, which ends the fade and hides the test
    // widgets.
    page->getFadeAnimator().advance (0.125);
    for (auto* w : testWidgets)
        EXPECT_FALSE (w->isVisible());
    EXPECT_EQ (done->getAlpha(), 1.0f);

    // A new test goes back to the test view at once.
    set (Keys::LevelTestIsOK, false);
    // The animator was not advanced since the key changed, so the way back has no fade.
    EXPECT_TRUE (meter->isVisible());
    EXPECT_FALSE (done->isVisible());
    EXPECT_FALSE (page->getNextButton()->isEnabled());
}

TEST_F (PageRig, PlayWithoutARunningDeviceClaimsNoTest)
{
    // A type name that does not exist leaves the engine without a device to play on.
    Engine::DeviceBackend none;
    none.typeName = "NoSuchType";
    context.reset();
    context = std::make_unique<AnalysisContext> (std::move (none));
    auto page = show<Steps::LevelTestingComponent>();
    auto* play = page->findWidget<Zo::Pim::LambdaButton> ("Playbutton");
    ASSERT_NE (play, nullptr);
    play->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    drain();
    // The order matters: first the updates from the click, then what the engine has to report,
    // then the updates those reports may have queued.
    context->getEngine().drainEngineMessages();
    drain();
    EXPECT_FALSE ((bool) get (Keys::IsPlayingTest));
    // The button must not stay pressed either, or the page would show a test that is not running.
    EXPECT_FALSE (play->getToggleState());
}

//==============================================================================
// The pages as a user sees them: the drawings of the pack are on screen, not
// empty places. With QEL_SCREENSHOT_DIR set, the pictures are kept.
TEST_F (PageRig, PagesShowTheirDrawings)
{
    {
        auto page = show<Steps::MicSelectionComponent>();
        auto image = Zo::Testing::keepPicture (*page, "MicSelection");
        // The first card's microphone picture.
        EXPECT_GT (Zo::Testing::distinctColours (image, { 70 + 36, 330 + 46, 200, 160 }), 10u);
        page->findWidget<Zo::Pim::LambdaButton> ("RightArrow")->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        set (Keys::SelectedMicType, "Generic");
        image = Zo::Testing::keepPicture (*page, "MicSelection-scrolled");
        EXPECT_EQ (page->getLoadButton().getParentComponent(), page->getScrollView().getItem (3));
        EXPECT_TRUE (page->getLoadButton().isVisible());
        // The load button is a child of the fourth card, so these bounds are relative to the card
        // and not to the page.
        EXPECT_EQ (page->getLoadButton().getBounds(), juce::Rectangle<int> (201, 205, 37, 37));
    }
    {
        auto page = show<Steps::AudioSetupComponent>();
        // Nothing is checked here beyond the page being built and drawn.
        Zo::Testing::keepPicture (*page, "AudioSetup");
    }

    // Asked anew on each call, because the canvas moves from page to page. Its parent is the page,
    // so the bounds fit the page's picture.
    const auto room = [this] { return context->getRoomCanvas().getBoundsInParent(); };
    set (Keys::ListeningArea, "Studio2Chairs");
    set (Keys::ViewedStepId, "ListeningAreaSelection");
    {
        auto page = show<Steps::ListeningAreaSelectionComponent>();
        auto image = Zo::Testing::keepPicture (*page, "ListeningAreaSelection");
        EXPECT_GT (Zo::Testing::distinctColours (image, room()), 10u);
    }
    set (Keys::ViewedStepId, "MicPositioning");
    for (const char* mic : { "MEMS", "Condenser" })
    {
        set (Keys::SelectedMicType, mic);
        // A new page for each type, so the drawing must be right from the start and not just after
        // a change of the key.
        auto page = show<Steps::MicPositioningComponent>();
        auto image = Zo::Testing::keepPicture (*page, juce::String ("MicPositioning-") + mic);
        EXPECT_GT (Zo::Testing::distinctColours (image, room()), 10u);
        EXPECT_GT (Zo::Testing::distinctColours (image, page->findWidget<Zo::Pim::LambdaComponent> ("SVG")->getBounds()), 5u);
    }
    set (Keys::ViewedStepId, "LevelTesting");
    {
        auto page = show<Steps::LevelTestingComponent>();
        Zo::Testing::keepPicture (*page, "LevelTesting");
        set (Keys::LevelTestIsOK, true);
        // Well past the quarter of a second the fade takes, so the badge is in the picture at full
        // strength.
        page->getFadeAnimator().advance (1.0);
        auto image = Zo::Testing::keepPicture (*page, "LevelTesting-done");
        EXPECT_GT (Zo::Testing::distinctColours (image, page->findWidget<Zo::Pim::LambdaButton> ("DoneLevel")->getBounds()), 5u);
    }

    // The room as the later pages lend it: the layers measured so far, and
    // every scenario's points over its chairs.
    auto& canvas = context->getRoomCanvas();
    // The pages are gone by now, so the canvas gets its size here and is drawn on its own.
    canvas.setBounds (Widgets::scenarioReferenceArea);
    set (Keys::SelectedMicType, "Condenser");
    // Each layer page marks its own height in orange: layer 1 below the
    // ear, 2 at it, 3 above, as the pages' texts say.
    const auto orangeRow = [] (const juce::Image& image) {
        // Finds the row with the most pixels of exactly this orange. Blended edge pixels do not
        // count, the topmost row wins a tie, and -1 means that there was none.
        int best = -1, most = 0;
        for (int y = 0; y < image.getHeight(); ++y)
        {
            int count = 0;
            for (int x = 0; x < image.getWidth(); ++x)
                count += Zo::Testing::pixelAt (image, x, y) == juce::Colour (0xfff26522) ? 1 : 0;
            if (count > most)
            {
                most = count;
                best = y;
            }
        }
        return best;
    };
    int rows[3] {};
    for (int layer = 1; layer <= 3; ++layer)
    {
        const auto page = "RoomAnalysisLayer" + juce::String (layer);
        set (Keys::ViewedStepId, page);
        const auto image = Zo::Testing::keepPicture (canvas, "Room-Layer" + juce::String (layer));
        EXPECT_GT (Zo::Testing::distinctColours (image, canvas.getLocalBounds()), 10u) << page;
        rows[layer - 1] = orangeRow (image);
    }
    // Rows count downwards from the top of the picture, so the lowest layer has the largest
    // number.
    EXPECT_GT (rows[0], rows[1]);
    EXPECT_GT (rows[1], rows[2]);
    // Rules out -1 for the third layer, and through the two comparisons above for the other two as
    // well.
    EXPECT_GE (rows[2], 0);
    for (const auto& [name, scenario] : Widgets::getListeningAreaScenarios())
    {
        set (Keys::ListeningArea, name);
        set (Keys::ViewedStepId, "RoomAnalysis");
        EXPECT_GT (Zo::Testing::distinctColours (Zo::Testing::keepPicture (canvas, "Room-" + name), canvas.getLocalBounds()), 10u);
        // Setting a juce::ValueTree property to the value it already has sends no change. Leaving
        // for another step makes the next "RoomAnalysis" a real change for each scenario.
        set (Keys::ViewedStepId, "Save");
    }
}
