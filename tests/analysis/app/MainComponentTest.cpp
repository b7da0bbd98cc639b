/*
 * Drives the program's main component on a fake audio backend and checks pages, layout, progress
 * bar pixels, the opening of the audio device and the effect of buttons. Most tests share a
 * fixture that owns the component and keeps references into it. They write keys on the root node
 * or click widgets, then read back pages, node values or rendered pixels. A page change takes
 * effect in the same call, but label text waits for the update queue, the bar's displayed progress
 * for its animator, and clicks for the message loop, so the tests advance each of these
 * themselves.
 */
#include "analysis/app/steps/DoneComponent.h"
#include "analysis/app/steps/IntroComponent.h"
#include "common/state/ProductContext.h"
#include "tests/analysis/app/ProgramTestSupport.h"
#include "tests/support/ClickEverything.h"
#include "toolkit/layout/Builder.h"
#include "toolkit/widgets/buttons/LambdaButton.h"

#include <fstream>
#include <iostream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace Zo::Products::Qel3::Analysis;
namespace Keys = Zo::Products::Qel3::Common::State::AnalysisIds;
using Zo::Products::Qel3::Common::State::Node;

namespace
{
// The calls matter, not the values: they run during static initialisation, ahead of the fixtures
// that build a MainComponent.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool pack = Zo::Testing::useBuiltResourcePack();

const juce::Colour orange (242, 101, 34), lightGrey (179, 179, 179), darkGrey (68, 68, 68);

struct Program : ::testing::Test
{
    // Must stay the first member: context, root and bar are bound through it in declaration order.
    // They refer into this one component and must not be used once main is reset.
    std::unique_ptr<MainComponent> main = std::make_unique<MainComponent> (Zo::Testing::makeFakeBackend());
    AnalysisContext& context = main->getContext();
    Node& root = context.getRootNode();
    WizardProgressBar& bar = main->getProgressBar();

    void drain() { context.getUpdateQueue().processAll(); }
    // One second is longer than the bar's 0.25 s run, so it ends exactly on its target.
    void settleBar() { bar.getAnimator().advance (1.0); }

    juce::Image renderBar()
    {
        return bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
    }

    // The colour of a caption's text: the most saturated or brightest pixel
    // inside its label.
    static bool near (juce::Colour a, juce::Colour b)
    {
        // Allows 8 steps per channel for text rendering, so light grey 179 accepts 171 to 187.
        // Alpha is not compared.
        return std::abs (a.getRed() - b.getRed()) <= 8 && std::abs (a.getGreen() - b.getGreen()) <= 8 && std::abs (a.getBlue() - b.getBlue()) <= 8;
    }

    // Takes the pixel with the highest alpha. Pixels at the edge of a glyph are only partly
    // covered and have a lower alpha, so the winner shows the text colour itself. The alpha is
    // then made full; an image with no text gives black.
    juce::Colour captionColour (int index)
    {
        auto& label = bar.getMilestones()[(size_t) index]->label;
        auto image = label.createComponentSnapshot (label.getLocalBounds(), false, 1.0f);
        juce::Colour best = juce::Colours::transparentBlack;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (auto p = image.getPixelAt (x, y); p.getAlpha() > best.getAlpha())
                    best = p;
        return best.withAlpha ((juce::uint8) 255);
    }

    // Settles the bar as well, so that pixels read afterwards show the final state and not a
    // moment of the animation.
    void show (const char* id)
    {
        root.setProperty (Keys::ViewedStepId, id);
        settleBar();
    }
};
} // namespace

TEST_F (Program, StartsOnIntroWithTheBarsOverTheWizard)
{
    EXPECT_EQ (main->getWizard().getCurrentStep().toString(), "Intro");
    EXPECT_TRUE (main->getWizard().getStep ("Intro")->isVisible());
    EXPECT_EQ (bar.getTargetProgress(), 0.1f);

    // Children of the holder, bottom to top, in the unscaled layout.
    auto& holder = main->getModalHolder();
    ASSERT_EQ (holder.getNumChildComponents(), 3);
    EXPECT_EQ (holder.getChildComponent (0), &main->getWizard());
    EXPECT_EQ (holder.getChildComponent (1), &main->getTopBar());
    EXPECT_EQ (holder.getChildComponent (2), &bar);
    EXPECT_EQ (holder.getLocalBounds(), juce::Rectangle<int> (0, 0, 1140, 700));
    EXPECT_EQ (main->getWizard().getBounds(), juce::Rectangle<int> (0, 0, 1140, 700));
    EXPECT_EQ (main->getTopBar().getBounds(), juce::Rectangle<int> (0, 0, 1140, 45));
    // The bar begins where the top bar ends, at 45, and reaches down to 45 + 77 = 122, over the
    // wizard, which fills the whole holder.
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 45, 1140, 77));
    for (const auto& step : getWizardSteps())
        EXPECT_NE (main->getWizard().getStep (step.id), nullptr) << step.id.toString();

    // A wider window scales the holder; the bars keep their unscaled heights.
    main->setSize (2280, 1400);
    EXPECT_EQ (main->getTopBar().getHeight(), 45);
    EXPECT_EQ (bar.getHeight(), 77);
    // mat00 is the horizontal scale: 2280 / 1140 = 2.
    EXPECT_NEAR (holder.getTransform().mat00, 2.0f, 1e-4f);
}

// The audio device opens just after the window's first paint rather than
// before it, or as soon as a page needs the engine; a device that does not
// open says why on the set-up page, as when it opened at the start.
TEST (ProgramDevice, OpensAfterTheFirstPaintOrForThePageThatNeedsIt)
{
    {
        MainComponent main (Zo::Testing::makeFakeBackend());
        auto& context = main.getContext();
        EXPECT_FALSE (context.isDeviceOpen());
        // The component needs a native window of its own to get a first paint, which is what the
        // pump below waits for.
        main.addToDesktop (0);
        main.setVisible (true);
        ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&context] { return context.isDeviceOpen(); }));
        EXPECT_EQ (context.getRootNode().getProperty (Keys::OutputDevice).toString(), "Fake Interface");
        EXPECT_EQ (static_cast<double> (context.getRootNode().getProperty (Keys::SampleRate)), 48000.0);
        EXPECT_EQ (context.getEngine().getDeviceRate(), 48000.0);
        EXPECT_EQ (context.getRootNode().getProperty (Keys::DeviceError).toString(), "");
    }

    auto profile = std::make_shared<Zo::Testing::FakeDeviceProfile>();
    // Both rates are refused, so that opening the device leaves an error to show.
    profile->refusedRates = { 44100.0, 48000.0 };
    Engine::DeviceBackend refusing;
    refusing.customType = std::make_unique<Zo::Testing::FakeAudioDeviceType> (profile);
    MainComponent main (std::move (refusing));
    auto& context = main.getContext();
    EXPECT_FALSE (context.isDeviceOpen());
    context.getRootNode().setProperty (Keys::ViewedStepId, "AudioSetup");
    // No message loop has run and no window exists, so the device was opened within the property
    // change itself. The flag is true although an error is expected below, so it does not tell of
    // success.
    EXPECT_TRUE (context.isDeviceOpen());
    context.getUpdateQueue().processAll();
    auto* page = dynamic_cast<Qel3WizardStepComponent*> (main.getWizard().getStep ("AudioSetup"));
    ASSERT_NE (page, nullptr);
    auto* error = page->findWidget<juce::Label> ("DeviceErrorLabel");
    ASSERT_NE (error, nullptr);
    // Checked first, because two empty texts would pass the comparison that follows.
    EXPECT_NE (error->getText(), "");
    EXPECT_EQ (error->getText(), context.getRootNode().getProperty (Keys::DeviceError).toString());
}

TEST_F (Program, ViewedStepShowsThePageAndStopsTheTestInTheSameCall)
{
    // Set while Intro is showing, so that the page change has a running test to stop. Nothing is
    // drained or pumped before the checks.
    root.setProperty (Keys::IsPlayingTest, true);
    root.setProperty (Keys::ViewedStepId, "LevelTesting");
    EXPECT_EQ (main->getWizard().getCurrentStep().toString(), "LevelTesting");
    EXPECT_TRUE (main->getWizard().getStep ("LevelTesting")->isVisible());
    EXPECT_FALSE (static_cast<bool> (root.getProperty (Keys::IsPlayingTest)));
    EXPECT_EQ (bar.getTargetProgress(), 0.55f);

    // The first page is Intro at every start, whatever was open before.
    main.reset();
    main = std::make_unique<MainComponent> (Zo::Testing::makeFakeBackend());
    EXPECT_EQ (main->getWizard().getCurrentStep().toString(), "Intro");
}

TEST_F (Program, FirstScaleIsOneWhenTheScreenHoldsTheWindow)
{
    struct Case
    {
        juce::Rectangle<int> area;
        float scale;
    };
    // The expected scale is the smaller of width / 1140 and height / 700, kept between 0.8 and 1.
    // For 1024 x 768 that is the smaller of 0.898 and 1.097; for 800 x 600 it is 0.702, raised to
    // 0.8.
    const Case cases[] = {
        { { 0, 0, 1920, 1080 }, 1.0f },
        { { 0, 0, 1140, 740 }, 1.0f },
        { { 0, 0, 1024, 768 }, 1024.0f / 1140.0f },
        { { 0, 0, 800, 600 }, 0.8f }, // never below the minimum
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (MainComponent::chooseFirstScale (c.area, 1140, 700, 0.8f), c.scale) << c.area.toString();
}

TEST_F (Program, ProgressBarDrawsMarksAndCaptionsWhereTheyBelong)
{
    // Left edges of captions 200 wide, so their centres run from 236 to 904, a track of 668. Five
    // gaps of 133.6 put the second centre at 369.6, rounded to 370, and its left edge at 270.
    const int xs[] = { 136, 270, 403, 537, 670, 804 };
    ASSERT_EQ (bar.getMilestones().size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (bar.getMilestones()[i]->label.getBounds(), juce::Rectangle<int> (xs[i], 10, 200, 50)) << i;

    // On Save: the passed captions light grey, Save orange, Done dark.
    show ("Save");
    EXPECT_EQ (bar.getCurrentMilestone(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (near (captionColour (i), lightGrey)) << i << " " << captionColour (i).toString();
    EXPECT_TRUE (near (captionColour (4), orange)) << captionColour (4).toString();
    EXPECT_TRUE (near (captionColour (5), darkGrey)) << captionColour (5).toString();

    // The dots of the reached milestones are orange; the final circle's
    // outline still dark.
    const float y = 77 - 10.6665f;
    auto image = renderBar();
    // Save is milestone 4 of 0 to 5, so it sits at 4 / 5 of the track: 0.8 * 668 = 534.4, cut to
    // 534. The row is 77 - 10.6665 = 66.3, cut to 66.
    EXPECT_EQ (Zo::Testing::pixelAt (image, 236 + 534, (int) y), orange);       // 0.8
    EXPECT_EQ (Zo::Testing::pixelAt (image, 236 + 668 - 9, (int) y), darkGrey); // the circle's outline at 1.0
}

TEST_F (Program, FinalCircleTurnsOrangeOnlyAtTheEndAndRunsBackOnReset)
{
    const int ringX = 236 + 668 - 9, y = (int) (77 - 10.6665f);
    show ("Save");
    root.setProperty (Keys::ViewedStepId, "Done");
    // An even run from 0.8 to 1.0 in 0.25 s stands at 0.96 after 0.2 s, so the ring must still be
    // dark. The further 0.05 s completes it.
    bar.getAnimator().advance (0.2);
    EXPECT_LT (bar.getDisplayedProgress(), 1.0f);
    EXPECT_GT (bar.getDisplayedProgress(), 0.9f);
    EXPECT_EQ (Zo::Testing::pixelAt (renderBar(), ringX, y), darkGrey);
    bar.getAnimator().advance (0.05);
    EXPECT_EQ (bar.getDisplayedProgress(), 1.0f);
    EXPECT_EQ (Zo::Testing::pixelAt (renderBar(), ringX, y), orange);

    // A new measurement runs the track back to Intro's 0.1 in 0.25 s.
    resetMeasurement (root);
    EXPECT_EQ (main->getWizard().getCurrentStep().toString(), "Intro");
    bar.getAnimator().advance (0.125);
    // Half of the way from 1.0 back to 0.1: 1.0 - 0.45 = 0.55.
    EXPECT_NEAR (bar.getDisplayedProgress(), 0.55f, 1e-5f);
    bar.getAnimator().advance (0.125);
    EXPECT_FLOAT_EQ (bar.getDisplayedProgress(), 0.1f);
    EXPECT_FALSE (bar.getAnimator().isRunning());
}

TEST_F (Program, DoneShowsTheNameAfterOneDrainAndNewMeasurementKeepsTheSetUp)
{
    auto* done = dynamic_cast<DoneComponent*> (main->getWizard().getStep ("Done"));
    ASSERT_NE (done, nullptr);
    auto* label = done->findWidget<juce::Label> ("NameAnalisyslabel");
    ASSERT_NE (label, nullptr);

    root.setProperty (Keys::CorrectionName, "Control Room");
    EXPECT_NE (label->getText(), "Control Room");
    drain();
    EXPECT_EQ (label->getText(), "Control Room");

    // The measured state, then the reset through the page's button.
    root.setProperty (Keys::SelectedMeasureStepIndex, 5);
    // The keys that the reset clears are first moved off their cleared values, because a ValueTree
    // reports only real changes and the log below needs to see them.
    root.setProperty (Keys::AnalysisResultErrorFlags, 3);
    root.setProperty (Keys::AnalysisResultState, "Error");
    root.setProperty (Keys::StepsAreLocked, true);
    root.setProperty (Keys::CurrentLayerIndex, 2);
    root.setProperty (Keys::ViewedStepId, "Done");
    ASSERT_GT (root.getNumChildren(), 0);
    const auto pointsBefore = root.getChild (0).getNumChildren();
    root.getChild (0).getChild (0).setProperty (Keys::AnalysisProgress, 0.5f);
    const auto rate = root.getProperty (Keys::SampleRate);
    const auto mic = root.getProperty (Keys::SelectedMicType);

    std::vector<juce::String> order;
    struct Log : juce::ValueTree::Listener
    {
        std::vector<juce::String>& out;
        explicit Log (std::vector<juce::String>& o) : out (o) {}
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& key) override { out.push_back (key.toString()); }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { out.push_back ("-child"); }
    } log (order);
    // A ValueTree keeps its listeners per handle, not per shared data. This local handle must
    // therefore live as long as the log is needed, and the listener has to be removed from the
    // same one.
    auto tree = root.getValueTree();
    tree.addListener (&log);

    auto* button = done->findWidget<Zo::Pim::LambdaButton> ("NewButton");
    ASSERT_NE (button, nullptr);
    button->triggerClick();
    // triggerClick only posts a message, so the reset runs inside this pump.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return ! order.empty(); }));

    ASSERT_GE (order.size(), 6u);
    EXPECT_EQ (order[0], "SelectedMeasureStepIndex");
    EXPECT_EQ (order[1], "AnalysisResultErrorFlags");
    EXPECT_EQ (order[2], "AnalysisResultState");
    EXPECT_EQ (order[3], "StepsAreLocked");
    // The page changes last, so Intro is entered with the measurement already cleared.
    EXPECT_EQ (order.back(), "ViewedStepId");
    EXPECT_NE (std::find (order.begin(), order.end(), "-child"), order.end());

    EXPECT_EQ (main->getWizard().getCurrentStep().toString(), "Intro");
    EXPECT_EQ ((int) root.getProperty (Keys::SelectedMeasureStepIndex), 0);
    EXPECT_EQ (root.getProperty (Keys::AnalysisResultState).toString(), "Ready");
    // Children were removed during the reset, so an equal count shows that the points were put
    // back.
    EXPECT_EQ (root.getChild (0).getNumChildren(), pointsBefore);
    EXPECT_EQ ((float) root.getChild (0).getChild (0).getProperty (Keys::AnalysisProgress), 0.0f);
    // What the user chose and saved stays.
    EXPECT_EQ (root.getProperty (Keys::CorrectionName).toString(), "Control Room");
    EXPECT_EQ ((int) root.getProperty (Keys::CurrentLayerIndex), 2);
    EXPECT_EQ (root.getProperty (Keys::SampleRate), rate);
    EXPECT_EQ (root.getProperty (Keys::SelectedMicType), mic);

    // A second reset finds nothing to clear and changes nothing visible.
    order.clear();
    button->triggerClick();
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return ! order.empty(); }));
    // The wait above needs some entry in the log, but ViewedStepId already holds Intro, and
    // writing an equal value is not reported.
    EXPECT_EQ (std::count (order.begin(), order.end(), "ViewedStepId"), 0);
    EXPECT_EQ (main->getWizard().getCurrentStep().toString(), "Intro");
    tree.removeListener (&log);
}

TEST_F (Program, TutorialOpensTheCompiledInAddressThroughTheBrowserCommand)
{
    // A stub xdg-open first on PATH logs what it is asked to open.
    const auto folder = Zo::Testing::getTestHome().getChildFile ("stub-bin");
    folder.createDirectory();
    const auto log = Zo::Testing::getTestHome().getChildFile ("xdg-open.log");
    const auto stub = folder.getChildFile ("xdg-open");
    {
        // The block closes the stream, which flushes the script to disk before it is run. The
        // quoted arguments are appended whole, one to a line.
        std::ofstream script (stub.getFullPathName().toStdString());
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << log.getFullPathName().toStdString() << "'\n";
    }
    ASSERT_EQ (::chmod (stub.getFullPathName().toRawUTF8(), 0755), 0);
    const juce::String oldPath (std::getenv ("PATH"));
    // Child processes inherit this PATH and search it from the left, so the stub is found before
    // an installed xdg-open.
    ASSERT_EQ (::setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1), 0);
    ASSERT_EQ (::access (stub.getFullPathName().toRawUTF8(), X_OK), 0);

    auto* intro = dynamic_cast<IntroComponent*> (main->getWizard().getStep ("Intro"));
    ASSERT_NE (intro, nullptr);
    auto* button = intro->findWidget<Zo::Pim::LambdaButton> ("TutorialButton");
    ASSERT_NE (button, nullptr);
    button->triggerClick();
    // The shell creates the log before printf writes to it, so existence alone would be too early.
    // The result is kept and asserted only after PATH is restored, since a failed ASSERT leaves
    // the test at once.
    const bool logged = Zo::Testing::pumpMessagesUntil ([&] { return log.existsAsFile() && log.loadFileAsString().isNotEmpty(); });
    setenv ("PATH", oldPath.toRawUTF8(), 1);

    ASSERT_TRUE (logged);
    EXPECT_EQ (log.loadFileAsString().trim(), "https://www.zovia-audio.com/qel3embedvideotutorial");
}

// A user who clicks every visible, enabled control of every page once, in
// the program's window, and everything the clicks open inside it (the info
// panel, alerts): the program lives and its window still answers.
TEST_F (Program, EveryControlOfEveryPageSurvivesAClick)
{
    // Links open through a stub browser command, not a real one.
    const auto folder = Zo::Testing::getTestHome().getChildFile ("stub-bin");
    folder.createDirectory();
    const auto stub = folder.getChildFile ("xdg-open");
    // Unix line ends: a "#!/bin/sh\r" line finds no shell, and the launch
    // would fall through to any real browser on the machine.
    ASSERT_TRUE (stub.replaceWithText ("#!/bin/sh\nexit 0\n", false, false, "\n"));
    ASSERT_EQ (::chmod (stub.getFullPathName().toRawUTF8(), 0755), 0);
    const juce::String oldPath (std::getenv ("PATH"));
    ::setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    juce::DocumentWindow window ("Qel 3 Analysis", juce::Colours::black, 0, true);
    window.setUsingNativeTitleBar (true);
    // Non-owned, because the fixture's unique_ptr deletes the component. The window is sized to
    // fit it.
    window.setContentNonOwned (main.get(), true);
    window.setVisible (true);

    auto& holder = main->getModalHolder();
    Zo::Testing::ClickEverything user (window);
    // Modal windows open as children of the holder and not as windows of the desktop, so they are
    // picked out of its children by type.
    user.openedWindows = [&holder] {
        juce::Array<juce::Component*> opened;
        for (auto* child : holder.getChildren())
            if (dynamic_cast<Zo::Pim::ModalWindow*> (child) != nullptr)
                opened.add (child);
        return opened;
    };

    std::map<juce::String, int> perPage;
    for (const auto& step : getWizardSteps())
    {
        const auto id = step.id.toString();
        // The id is copied because user keeps this callback beyond the statement that sets it.
        // Open modal windows close first; then the page is shown again if a click led away from
        // it.
        user.restore = [&, id] {
            holder.closeAllModalWindows();
            if (main->getWizard().getCurrentStep().toString() != id)
                show (id.toRawUTF8());
            drain();
        };
        user.restore();
        // The list of clicks grows over all pages, so a page's own count is the difference: 12
        // before and 20 after make 8.
        const auto before = user.clicked.size();
        user.run();
        perPage[id] = (int) (user.clicked.size() - before);
        EXPECT_TRUE (user.failures.isEmpty()) << id << ": " << user.failures.joinIntoString ("\n");
        // Leaves the loop but not the test, so PATH is still restored. Pages not reached have no
        // entry in perPage and are not counted below.
        if (! user.failures.isEmpty())
            break;
    }
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);
    window.clearContentComponent();

    // Every page has something to click, the bar's buttons included.
    for (const auto& [id, count] : perPage)
        EXPECT_GT (count, 0) << id;
    std::cout << user.summary() << std::endl;
}
