#include "analysis/app/steps/DoneComponent.h"
#include "analysis/app/steps/IntroComponent.h"
#include "analysis/app/widgets/WizardProgressBar.h"
#include "tests/analysis/app/ProgramTestSupport.h"
#include "toolkit/layout/Builder.h"
#include "toolkit/widgets/buttons/LambdaButton.h"

#include <vector>

using namespace Zo::Products::Qel3::Analysis;
namespace Keys = Zo::Products::Qel3::Common::State::AnalysisIds;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool pack = Zo::Testing::useBuiltResourcePack();

// A page that is one solid colour, so pictures show which page they hold.
struct ColourPage : WizardComponent::StepComponent
{
    ColourPage (const char* id, juce::Colour c) : StepComponent ({ id, 0.5f }), colour (c) {}
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    juce::Colour colour;
};

struct Recorder : WizardComponent::Listener
{
    std::vector<juce::String> calls;
    std::vector<bool> newPageVisible, oldPageVisible;
    juce::Component* oldPage = nullptr;
    void stepChanged (WizardComponent& wizard, const juce::Identifier& step) override
    {
        calls.push_back (step.toString());
        auto* page = wizard.getStep (step);
        newPageVisible.push_back (page != nullptr && page->isVisible());
        oldPageVisible.push_back (oldPage != nullptr && oldPage->isVisible());
    }
};

struct WizardRig : ::testing::Test
{
    std::unique_ptr<AnalysisContext> context = std::make_unique<AnalysisContext> (Zo::Testing::makeFakeBackend());
    WizardComponent wizard { *context };
    Recorder recorder;

    void SetUp() override
    {
        wizard.setBounds (0, 0, 60, 40);
        wizard.addStep (std::make_unique<ColourPage> ("A", juce::Colours::red));
        wizard.addStep (std::make_unique<ColourPage> ("B", juce::Colours::green));
        wizard.addStep (std::make_unique<ColourPage> ("C", juce::Colours::blue));
        wizard.setListener (&recorder);
    }

    juce::Colour fadePicture()
    {
        auto image = wizard.getFadeLayer().createComponentSnapshot (wizard.getFadeLayer().getLocalBounds(), false, 1.0f);
        return Zo::Testing::pixelAt (image, 30, 20);
    }
};
} // namespace

TEST_F (WizardRig, ShowsOnePageTellingTheListenerBeforeItAppears)
{
    wizard.showStep ("A");
    recorder.oldPage = wizard.getStep ("A");
    wizard.showStep ("B");

    EXPECT_EQ (recorder.calls, (std::vector<juce::String> { "A", "B" }));
    EXPECT_EQ (recorder.newPageVisible, (std::vector<bool> { false, false })); // told before the page shows
    EXPECT_FALSE (recorder.oldPageVisible.back());                             // and after the old one went
    EXPECT_TRUE (wizard.getStep ("B")->isVisible());
    EXPECT_FALSE (wizard.getStep ("A")->isVisible());
    EXPECT_FALSE (wizard.getStep ("C")->isVisible());

    // The fade starts opaque over the new page and lets clicks through.
    EXPECT_TRUE (wizard.getFadeLayer().isVisible());
    EXPECT_FLOAT_EQ (wizard.getFadeLayer().getAlpha(), 1.0f);
    bool clicksOnLayer = true, clicksOnChildren = true;
    wizard.getFadeLayer().getInterceptsMouseClicks (clicksOnLayer, clicksOnChildren);
    EXPECT_FALSE (clicksOnLayer);
    EXPECT_FALSE (clicksOnChildren);
    EXPECT_EQ (fadePicture(), juce::Colours::red);

    // The page shown again: nothing at all.
    wizard.getFadeAnimator().advance (0.1);
    const auto alpha = wizard.getFadeLayer().getAlpha();
    wizard.showStep ("B");
    EXPECT_EQ (recorder.calls.size(), 2u);
    EXPECT_FLOAT_EQ (wizard.getFadeLayer().getAlpha(), alpha);

    // The fade ends hidden after a quarter of a second.
    wizard.getFadeAnimator().advance (0.2);
    EXPECT_FALSE (wizard.getFadeLayer().isVisible());
    EXPECT_FLOAT_EQ (wizard.getFadeLayer().getAlpha(), 0.0f);
}

TEST_F (WizardRig, ASecondChangeWithinTheFadeEndsTheFirst)
{
    wizard.showStep ("A");
    wizard.getFadeAnimator().advance (1.0);
    wizard.showStep ("B");
    wizard.getFadeAnimator().advance (0.1);
    ASSERT_GT (wizard.getFadeLayer().getAlpha(), 0.0f);
    ASSERT_LT (wizard.getFadeLayer().getAlpha(), 1.0f);

    // The picture of the next fade is page B alone, not B under half of A.
    wizard.showStep ("C");
    EXPECT_EQ (fadePicture(), juce::Colours::green);
    EXPECT_FLOAT_EQ (wizard.getFadeLayer().getAlpha(), 1.0f);
    EXPECT_TRUE (wizard.getStep ("C")->isVisible());

    // An id without a page hides the current one and shows nothing new.
    wizard.showStep ("Nowhere");
    EXPECT_EQ (wizard.getCurrentStep().toString(), "Nowhere");
    EXPECT_FALSE (wizard.getStep ("C")->isVisible());
    EXPECT_EQ (recorder.calls.back(), "Nowhere");
}

TEST_F (WizardRig, APageWithoutItsPanelPaintsItsIdAndNavigatesNowhere)
{
    Qel3WizardStepComponent page (*context, { "NoSuchPanel", 0.5f });
    page.setSize (600, 300);
    EXPECT_EQ (page.getBuilder(), nullptr);
    EXPECT_EQ (page.getNextButton(), nullptr);
    EXPECT_EQ (page.getPrevButton(), nullptr);
    page.resized(); // nothing to build, no crash

    // The id in light grey at the centre of a bare page.
    auto image = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
    int grey = 0;
    for (int y = 100; y < 200; ++y)
        for (int x = 200; x < 400; ++x)
            grey += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (grey, 20);
}

TEST_F (WizardRig, PagesNavigateFromTheirOwnStepAndRebuildOnlyOnResize)
{
    auto& root = context->getRootNode();
    struct Case
    {
        const char* page;
        const char* afterNext;
        const char* afterPrev;
    };
    const Case cases[] = {
        { "LevelTesting", "RoomAnalysisLayer1", "MicPositioning" },
        { "RoomAnalysisLayer1", "RoomAnalysisLayer2", "LevelTesting" },
        { "RoomAnalysis", "Save", "RoomAnalysisLayer3" },
    };
    for (const auto& c : cases)
    {
        Qel3WizardStepComponent page (*context, findWizardStep (c.page));
        ASSERT_NE (page.getBuilder(), nullptr) << c.page;
        EXPECT_EQ (page.getWidth(), 1140);
        EXPECT_EQ (page.getHeight(), 700);
        auto* next = page.getNextButton();
        auto* prev = page.getPrevButton();
        ASSERT_NE (next, nullptr) << c.page;
        ASSERT_NE (prev, nullptr) << c.page;

        // Whatever page "ViewedStepId" names, a button goes from its own page.
        root.setProperty (Keys::ViewedStepId, "Done");
        next->triggerClick();
        ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return root.getProperty (Keys::ViewedStepId).toString() != "Done"; }));
        EXPECT_EQ (root.getProperty (Keys::ViewedStepId).toString(), c.afterNext);
        root.setProperty (Keys::ViewedStepId, "Done");
        prev->triggerClick();
        ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return root.getProperty (Keys::ViewedStepId).toString() != "Done"; }));
        EXPECT_EQ (root.getProperty (Keys::ViewedStepId).toString(), c.afterPrev);

        // Construction built the panel once; a new size builds a further set
        // behind it, and lookups keep the first.
        const int built = page.getNumChildComponents();
        page.setSize (1000, 600);
        EXPECT_EQ (page.getNumChildComponents(), 2 * built);
        EXPECT_EQ (page.getNextButton(), next);
    }

    // Intro and Done are built once, whatever their size.
    IntroComponent intro (*context);
    const int built = intro.getNumChildComponents();
    intro.setSize (10, 10);
    EXPECT_EQ (intro.getNumChildComponents(), built);
    EXPECT_EQ (intro.getPrevButton(), nullptr);
    EXPECT_NE (intro.getNextButton(), nullptr);
}
