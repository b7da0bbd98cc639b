// The carousel and the result badge of the wizard's pages.
#include "analysis/app/widgets/AnalysisResultComponent.h"
#include "analysis/app/widgets/HorizontalComponentScrollView.h"
#include "tests/analysis/app/PageRig.h"
#include "tests/analysis/app/ProgramTestSupport.h"

#include <optional>
#include <vector>

using namespace Zo::Products::Qel3::Analysis;
using Widgets::AnalysisResultComponent;
using Widgets::HorizontalComponentScrollView;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool pack = Zo::Testing::useBuiltResourcePack();

struct Carousel
{
    HorizontalComponentScrollView view;
    std::optional<bool> left, right;
    int calls = 0;

    explicit Carousel (int numItems)
    {
        view.setBounds (0, 0, 488, 156);
        for (int i = 0; i < numItems; ++i)
            view.addItem (new juce::Component());
        view.setCanScrollLeftFunction ([this] (bool can) { left = can, ++calls; });
        view.setCanScrollRightFunction ([this] (bool can) { right = can; });
        view.layoutItems();
    }

    std::vector<int> shownX() const
    {
        std::vector<int> xs;
        for (int i = 0; i < view.getNumItems(); ++i)
            if (view.getItem (i)->isVisible())
                xs.push_back (view.getItem (i)->getX());
        return xs;
    }
};
} // namespace

TEST (HorizontalComponentScrollView, ShowsWholeItemsAndClampsTheFirst)
{
    Carousel c (33);
    EXPECT_EQ (c.shownX(), (std::vector<int> { 0, 166, 332 }));
    EXPECT_EQ (c.left, false);
    EXPECT_EQ (c.right, true);

    c.view.firstVisible = 30;
    c.view.scrollRight(); // 31 is past n - v
    EXPECT_EQ (c.view.firstVisible, 30);
    EXPECT_EQ (c.right, false);
    EXPECT_EQ (c.left, true);
    EXPECT_EQ (c.shownX(), (std::vector<int> { 0, 166, 332 }));
    EXPECT_EQ (c.view.getItem (29)->getX(), -166); // hidden items keep their place in the row

    const struct
    {
        int from, index, first;
        bool laidOut;
    } cases[] = {
        { 0, 1, 0, false },  // already shown: nothing happens
        { 0, -1, 0, true },  // -1 - 1, clamped
        { 0, 20, 19, true }, // centred as far as the row allows
        { 10, 9, 8, true },
        { 0, 40, 30, true },
    };
    for (const auto& k : cases)
    {
        c.view.firstVisible = k.from;
        c.calls = 0;
        c.view.scrollToShow (k.index);
        EXPECT_EQ (c.view.firstVisible, k.first) << k.index;
        EXPECT_EQ (c.calls > 0, k.laidOut) << k.index;
    }

    Carousel two (2);
    EXPECT_EQ (two.view.firstVisible, 0);
    EXPECT_EQ (two.shownX(), (std::vector<int> { 0, 166 }));
    EXPECT_EQ (two.left, false);
    EXPECT_EQ (two.right, false);
}

TEST (HorizontalComponentScrollView, TheWheelScrollsByOneItem)
{
    Carousel c (10);
    const auto wheel = [&c] (float dx, float dy) {
        juce::MouseWheelDetails details {};
        details.deltaX = dx;
        details.deltaY = dy;
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        c.view.mouseWheelMove (juce::MouseEvent (mouse, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c.view, &c.view, juce::Time(), {},
                                                 juce::Time(), 1, false),
                               details);
    };
    wheel (0.0f, -0.5f);
    EXPECT_EQ (c.view.firstVisible, 1);
    wheel (0.0f, 0.5f);
    wheel (0.0f, 0.5f);
    EXPECT_EQ (c.view.firstVisible, 0);
    wheel (0.0f, -1.0f);
    wheel (0.7f, 0.0f); // sideways: nothing
    EXPECT_EQ (c.view.firstVisible, 1);
}

TEST (AnalysisResultComponent, TagsColoursAndTheInfoButton)
{
    AnalysisContext context (Zo::Testing::makeFakeBackend());
    AnalysisResultComponent badge (context);
    badge.setBounds (0, 0, 300, 120);
    EXPECT_EQ (badge.getInfoButton().getBounds(), juce::Rectangle<int> (141, 91, 18, 18));

    const struct
    {
        int state;
        const char* tag;
        float width;
        juce::uint32 colour;
        bool info;
    } cases[] = {
        { 0, "READY", 80.0f, 0xffb3b3b3, false },
        { 1, "IN PROGRESS", 110.0f, 0xfff26522, false },
        { 2, "DONE", 80.0f, 0xff549152, false },
        { 3, "ERROR", 80.0f, 0xffc53f3f, true },
    };
    for (const auto& c : cases)
    {
        badge.setResult (c.state, "Headline", "Do this next");
        EXPECT_EQ (AnalysisResultComponent::tagText (c.state), c.tag);
        EXPECT_EQ (AnalysisResultComponent::tagWidth (c.state), c.width);
        EXPECT_EQ (badge.getInfoButton().isVisible(), c.info) << c.tag;

        // The tag's left end (no text, no icon there) shows the state colour.
        const auto image = badge.createComponentSnapshot (badge.getLocalBounds(), false, 1.0f);
        const int x = (int) ((300.0f - c.width) / 2.0f) + 3;
        EXPECT_EQ (Zo::Testing::pixelAt (image, x, 10), juce::Colour (c.colour)) << c.tag;
    }

    // The error headline stands 8 px higher, beside the cross on the tag, and
    // so does a headline of two lines, clear of the instruction.
    const auto top = [] (int state, const char* text) { return AnalysisResultComponent::headlineArea (state, text, 300.0f).getY(); };
    EXPECT_FLOAT_EQ (top (3, "OOPS!") + 8.0f, top (1, "Point 3 done."));
    EXPECT_FLOAT_EQ (top (2, "Point 7 done!\nNext Layer Ready to Capture"), top (3, "OOPS!"));
    badge.setResult (3, "Microphone overloaded", "Turn the monitors down and capture again.");
    const auto image = badge.createComponentSnapshot (badge.getLocalBounds(), false, 1.0f);
    int dark = 0; // the cross is drawn in the tag's text colour at the tag's left
    for (int x = 110 + 8; x < 110 + 20; ++x)
        for (int y = 4; y < 16; ++y)
            dark += Zo::Testing::pixelAt (image, x, y).getBrightness() < 0.3f ? 1 : 0;
    EXPECT_GT (dark, 4);
}

// "Point 7 done!\nNext Layer Ready to Capture" is two lines: run together
// into one it filled the badge from frame to frame.
TEST (AnalysisResultComponent, AHeadlineOfTwoLinesShowsAsTwoClearOfTheFrame)
{
    AnalysisContext context (Zo::Testing::makeFakeBackend());
    AnalysisResultComponent badge (context);
    badge.setBounds (0, 0, 251, 112); // as on the room-analysis page
    badge.setResult (2, "Point 7 done!\nNext Layer Ready to Capture", "Click NEXT to proceed");
    const auto image = badge.createComponentSnapshot (badge.getLocalBounds(), false, 1.0f);
    Zo::Testing::keepPicture (badge, "Badge-two-line-headline");

    // The headline is the only thing in the state colour between the tag and
    // the frame's bottom edge.
    const auto isHeadline = [&] (int x, int y) {
        const auto c = Zo::Testing::pixelAt (image, x, y);
        return c.getGreen() > c.getRed() + 30 && c.getGreen() > c.getBlue() + 30;
    };
    int rowsOfText = 0, nearTheFrame = 0;
    bool inText = false;
    for (int y = 22; y < 100; ++y)
    {
        bool any = false;
        for (int x = 4; x < 247; ++x)
            if (isHeadline (x, y))
            {
                any = true;
                nearTheFrame += (x < 12 || x > 238) ? 1 : 0;
            }
        rowsOfText += (any && ! inText) ? 1 : 0;
        inText = any;
    }
    EXPECT_EQ (rowsOfText, 2);
    EXPECT_EQ (nearTheFrame, 0);
}
