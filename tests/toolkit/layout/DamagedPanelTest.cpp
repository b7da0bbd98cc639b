#include "tests/toolkit/layout/GalleryFixture.h"
#include "toolkit/layout/PanelRules.h"

#include <random>

using namespace Zo::Testing::Layout;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

struct DamagedPanel : LayoutTest
{
    void SetUp() override
    {
        LayoutTest::SetUp();
        Interface::installCustomFactory (makeGalleryFactory());
    }

    // What a product context does with a panel: no builder unless it is XML;
    // otherwise a build. Returns the number of widgets made, -1 for none.
    int buildFromText (const juce::String& text)
    {
        const auto xml = juce::parseXML (text);
        if (xml == nullptr)
            return -1;
        juce::Component parent;
        Interface::Builder builder (&parent, juce::ValueTree::fromXml (*xml));
        fixture.resources.configure (builder);
        builder.build();
        return builder.getAllComponents().size();
    }

    GalleryFixture fixture;
};
} // namespace

TEST_F (DamagedPanel, EveryPrefixOfARealPanelGivesNoBuilderOrAPartialBuild)
{
    const auto text = GalleryFixture::panelText();
    ASSERT_GT (text.length(), 1000);
    const int whole = buildFromText (text);
    ASSERT_EQ (whole, 58);

    for (int n = 0; n < text.length(); ++n)
        EXPECT_LE (buildFromText (text.substring (0, n)), whole) << n;
}

TEST_F (DamagedPanel, FlippedBytesNeverCrashTheBuild)
{
    const auto original = GalleryFixture::panelText().toStdString();
    std::mt19937 random (20261217);
    int built = 0;
    for (int round = 0; round < 1000; ++round)
    {
        auto damaged = original;
        const int flips = 1 + (int) (random() % 4);
        for (int f = 0; f < flips; ++f)
        {
            auto& byte = damaged[random() % damaged.size()];
            // Half of the damage flips one bit, half writes a random byte,
            // both within ASCII: text that is no UTF-8 never reaches a
            // builder (the product context refuses it, and so does its
            // test).
            byte = (random() & 1) ? (char) (byte ^ (1 << (random() % 7))) : (char) (1 + random() % 127);
        }
        built += buildFromText (juce::String::fromUTF8 (damaged.data(), (int) damaged.size())) >= 0 ? 1 : 0;
    }
    // Most damage lands in attribute values and names, which still parse.
    EXPECT_GT (built, 250);
}

// A pack may be anyone's and ask for anything: LEDs, frames and buttons by
// the billion, radii and sizes beyond any screen, kerning that folds text
// back on itself, fifty thousand widgets, text between the elements. What a
// panel asks is bounded when it is read, so the build ends in bounded time
// and memory; the real panel is left exactly as it is, value for value, so
// it renders as before.
TEST_F (DamagedPanel, AbsurdAttributesAreBoundedBeforeTheBuild)
{
    namespace Limits = Zo::PimLayout::PanelLimits;
    const auto xml = juce::parseXML (GalleryFixture::panelText());
    ASSERT_NE (xml, nullptr);
    const auto real = juce::ValueTree::fromXml (*xml);
    auto untouched = real.createCopy();
    EXPECT_EQ (Zo::PimLayout::boundPanelTree (untouched), 0);
    EXPECT_TRUE (untouched.isEquivalentTo (real));

    auto panel = real.createCopy();
    const char* const absurd[][2] = {
        { "X", "1e9" },
        { "Y", "-1e9" },
        { "Width", "2147483647" },
        { "Height", "1e8" },
        { "NumGreenLeds", "2147483647" },
        { "NumRedLeds", "1e8" },
        { "NumFrames", "2147483647" },
        { "LastFrame", "2147483647" },
        { "NumberButtons", "1e9" },
        { "NumberBand", "1e9" },
        { "CornerRadius", "1e8" },
        { "LabelFontKerning", "-100000" },
        { "LabelFontSize", "1e7" },
        { "ShadowThickness", "nan" },
    };
    for (auto child : panel)
        for (const auto& [key, value] : absurd)
            child.setProperty (key, value, nullptr);
    panel.setProperty ("Width", "2147483647", nullptr);
    panel.setProperty ("Height", "inf", nullptr);
    const auto first = panel.getChild (0);
    for (int i = 0; i < 50000; ++i)
        panel.appendChild (first.createCopy(), nullptr);

    EXPECT_GT (Zo::PimLayout::boundPanelTree (panel), 0);
    EXPECT_EQ (panel.getNumChildren(), Limits::maxChildren);
    EXPECT_EQ ((int) panel["Width"], (int) Limits::maxSide);
    EXPECT_EQ ((int) panel["Height"], 0);
    for (const auto& child : panel)
    {
        EXPECT_LE ((double) child["Width"], Limits::maxSide);
        EXPECT_GE ((double) child["X"], -Limits::maxPosition);
        EXPECT_LE ((double) child["NumGreenLeds"], Limits::maxCount);
        EXPECT_LE ((double) child["NumFrames"], Limits::maxCount);
        EXPECT_GE ((double) child["LabelFontKerning"], -Limits::maxKerning);
        EXPECT_EQ ((double) child["ShadowThickness"], 0.0);
    }

    juce::Component parent;
    Interface::Builder builder (&parent, panel);
    fixture.resources.configure (builder);
    builder.build();
    EXPECT_GT (builder.getAllComponents().size(), 0);
    EXPECT_LE (parent.getWidth(), (int) Limits::maxSide);
}
