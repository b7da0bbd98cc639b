#include "common/state/CorrectionIds.h"
#include "common/state/ProductFolders.h"
#include "correction/engine/CorrectionContext.h"
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

using namespace Zo::Products::Qel3;
using namespace Zo::Products::Qel3::Correction::Engine;
using Common::State::Node;
using Common::State::NodeTypeRegistry;
namespace Keys = Common::State::CorrectionIds;

namespace
{
// Initialised for its side effect during static initialisation, ahead of the test bodies; the
// value itself is not read.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

juce::File settingsFile()
{
    // Must match the path the context saves to, or the existence check in the settings test fails.
    return Zo::Testing::getTestHome().getChildFile (".config/Zovia Audio/Qel3 Correction/Qel3 Correction.properties");
}

// The context only keeps the owner's address.
Correction::AudioProcessor* fakeProcessor (int& owner) { return reinterpret_cast<Correction::AudioProcessor*> (&owner); }
} // namespace

TEST (CorrectionContext, DescriptorOfThePlugIn)
{
    const auto d = makeCorrectionContextDescriptor();
    EXPECT_EQ (d.title, "Qel3 Correction");
    EXPECT_EQ (d.width, 1140);
    EXPECT_EQ (d.height, 700);
    EXPECT_EQ (d.minScale, 0.8f);
    EXPECT_EQ (d.maxScale, 3.0f);
    // The pack is looked for when first used, not when the descriptor is made.
    EXPECT_EQ (d.resourcePath, juce::File());
    // Fatal on purpose: the next line calls this function object, which must not be empty.
    ASSERT_TRUE (d.findResourcePath);
    EXPECT_EQ (d.findResourcePath(), Common::getResourcePackFile());
    EXPECT_EQ (d.rootNodeType, Keys::Qel3CorrectionNode);
    // This test builds no context itself, so when run alone the type has to be registered without
    // one.
    EXPECT_NE (NodeTypeRegistry::findNodeType (Keys::Qel3CorrectionNode), nullptr);
}

TEST (CorrectionContext, TwoInstancesShareOneRegistrationAndTheSameKeys)
{
    int ownerA = 0, ownerB = 0;
    CorrectionContext first (fakeProcessor (ownerA));
    // Taken between the two constructions, so comparing the pointer afterwards shows whether the
    // second context replaced the registered definition.
    const auto* definition = NodeTypeRegistry::findNodeType (Keys::Qel3CorrectionNode);
    CorrectionContext second (fakeProcessor (ownerB));
    EXPECT_EQ (NodeTypeRegistry::findNodeType (Keys::Qel3CorrectionNode), definition);
    int listed = 0;
    // Counts by name, because a lookup returns a single definition and would not reveal a
    // duplicate entry.
    for (const auto& name : NodeTypeRegistry::getTypeNames())
        listed += name == Keys::Qel3CorrectionNode ? 1 : 0;
    EXPECT_EQ (listed, 1);

    for (auto* context : { &first, &second })
    {
        auto& node = context->getRootNode();
        EXPECT_EQ (node.getType(), Keys::Qel3CorrectionNode);
        EXPECT_EQ (node.getTypeDefinition(), definition);
        // Exact counts: adding or removing a property or a child node in the schema means changing
        // these numbers too.
        EXPECT_EQ (node.getTypeDefinition()->properties.size(), 41u);
        EXPECT_EQ (node.getNumChildren(), 6);
    }
    EXPECT_NE (first.getRootNode(), second.getRootNode()); // each instance its own state
    EXPECT_EQ (first.getProcessor(), fakeProcessor (ownerA));
    EXPECT_EQ (second.getProcessor(), fakeProcessor (ownerB));
    EXPECT_EQ (first.getScaleManager().getMinimumScale(), 0.8f);
}

TEST (CorrectionContext, ANewInstanceStartsWithTheLastSavedSettings)
{
    // Removes leftovers of an earlier run, so that the file found below was written by this one.
    settingsFile().deleteFile();
    int owner = 0;
    {
        // The enclosing block ends this context's life before the file is read, so a save made as
        // late as the destructor still counts.
        CorrectionContext context (fakeProcessor (owner));
        auto& node = context.getRootNode();
        node.setProperty (Keys::VirtualMonitoring, "Car");
        node.setProperty (Keys::MeterType, "LUFSAndDR");
        node.setProperty (Keys::PhaseType, "Linear");
        node.setProperty (Keys::CurveEnabledBeforeL, false);
        node.setProperty (Keys::CurveEnabledTarget, false);
        node.setProperty (Keys::ScaleRatioW, 2.0f);
        node.setProperty (Keys::ScaleRatioH, 1.5f);
        node.setProperty (Keys::Trim, -6.0f);          // session only
        node.setProperty (Keys::SmoothingType, "Max"); // preset and session
    }
    ASSERT_TRUE (settingsFile().existsAsFile());
    const auto text = settingsFile().loadFileAsString();
    // Named enums are stored under their names.
    EXPECT_TRUE (text.contains ("Car Stereo")) << text;
    // The display name holds an ampersand, which appears escaped in the XML text.
    EXPECT_TRUE (text.contains ("LUFS-S &amp; DR")) << text;
    EXPECT_FALSE (text.contains ("SmoothingType")) << text;

    CorrectionContext next (fakeProcessor (owner));
    auto& node = next.getRootNode();
    EXPECT_EQ (node.getProperty (Keys::VirtualMonitoring).toString(), "Car");
    EXPECT_EQ (node.getProperty (Keys::MeterType).toString(), "LUFSAndDR");
    EXPECT_EQ (node.getProperty (Keys::PhaseType).toString(), "Linear");
    EXPECT_FALSE (static_cast<bool> (node.getProperty (Keys::CurveEnabledBeforeL)));
    // The right-hand switch was not touched above, so it must still be on although its left
    // neighbour was saved as off.
    EXPECT_TRUE (static_cast<bool> (node.getProperty (Keys::CurveEnabledBeforeR)));
    EXPECT_FALSE (static_cast<bool> (node.getProperty (Keys::CurveEnabledTarget)));
    EXPECT_EQ (static_cast<float> (node.getProperty (Keys::ScaleRatioW)), 2.0f);
    EXPECT_EQ (static_cast<float> (node.getProperty (Keys::ScaleRatioH)), 1.5f);
    // Trim and smoothing must come back as defaults, 0 and "Med", not as the -6 and "Max" set in
    // the first context.
    EXPECT_EQ (static_cast<float> (node.getProperty (Keys::Trim)), 0.0f);
    EXPECT_EQ (node.getProperty (Keys::SmoothingType).toString(), "Med");
}

TEST (CorrectionContext, EditorPointerFollowsTheEditor)
{
    int owner = 0, editorStandIn = 0;
    CorrectionContext context (fakeProcessor (owner));
    EXPECT_EQ (context.getEditor(), nullptr);
    auto* editor = reinterpret_cast<Correction::AudioProcessorEditor*> (&editorStandIn);
    // Several rounds show that the pointer can be set again after it was cleared, as when an
    // editor is closed and reopened.
    for (int opened = 0; opened < 3; ++opened)
    {
        context.setEditor (editor);
        EXPECT_EQ (context.getEditor(), editor);
        context.setEditor (nullptr);
        EXPECT_EQ (context.getEditor(), nullptr);
    }
}
