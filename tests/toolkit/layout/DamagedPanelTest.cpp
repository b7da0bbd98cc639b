#include "tests/toolkit/layout/GalleryFixture.h"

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
