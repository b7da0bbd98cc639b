// The plug-in corrects from end to end, as a host sees it: a measurement
// file of a known synthetic room is written where the plug-in looks for
// measurements, the built VST3 binary is loaded, the measurement is chosen
// through the host's state blob, and noise played through the plug-in comes
// out with the room's inverse as its response. The virtual device and the
// target change the response; the session survives a save and restore.

#include "tests/plugin/PluginHostRig.h"
#include "tests/plugin/SyntheticRoom.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace Zo::Testing::PluginHost;

// The process's private home (tests/support): the plug-in finds its
// measurements and presets there.
juce::File home() { return Zo::Testing::getTestHome(); }

struct JuceEnvironment : ::testing::Environment
{
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());

juce::File resultsFolder()
{
    return home().getChildFile ("Documents/Zovia Audio/Qel System 3/AnalysisResults");
}

bool writeMeasurement (const juce::String& name)
{
    juce::ChildProcess writer;
    juce::StringArray args { QEL_WRITE_MEASUREMENT, resultsFolder().getFullPathName(), name, juce::String (rate) };
    return writer.start (args) && writer.waitForProcessToFinish (20000) && writer.getExitCode() == 0
           && resultsFolder().getChildFile (name + ".qel3a").existsAsFile();
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin() { return Zo::Testing::PluginHost::loadPlugin (QEL_PLUGIN_VST3); }

void setPointGain (juce::AudioPluginInstance& plugin, int point, float gain)
{
    auto state = readState (plugin);
    state.getChild (point).setProperty ("PointGain", gain, nullptr);
    writeState (plugin, state);
}
} // namespace

TEST (CorrectionHost, TheVst3BuildCorrectsTheRoomAndFollowsDeviceTargetAndSession)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (readState (*plugin).isValid());
    EXPECT_EQ (readState (*plugin).getProperty ("Measurement").toString(), ""); // nothing measured yet

    ASSERT_TRUE (writeMeasurement ("Synthetic room"));
    setKey (*plugin, "Measurement", "Synthetic room");
    ASSERT_TRUE (settle (*plugin));
    auto state = readState (*plugin);
    EXPECT_EQ (state.getProperty ("Measurement").toString(), "Synthetic room");
    EXPECT_NEAR (static_cast<double> (state.getProperty ("MaxAllowableTrim")), -4.0, 0.3); // the boost at the dip
    // The measurement arrived with a restored session: the session's trim
    // stays in force for its filter.
    const double trim = state.getProperty ("Trim");

    const auto corrected = measure (*plugin);
    for (double f : checkFrequencies())
        EXPECT_NEAR (corrected.at (f) - trim, -Zo::Testing::syntheticRoomDb (f), 1.0) << f << " Hz";

    // A small virtual monitor takes the bass away; "Off" brings it back.
    setKey (*plugin, "VirtualMonitoring", "M48C");
    ASSERT_TRUE (settle (*plugin));
    const auto small = measure (*plugin);
    EXPECT_LT (small.at (50.0) - corrected.at (50.0), -6.0);
    EXPECT_NEAR (small.at (1000.0), corrected.at (1000.0), 3.0);

    setKey (*plugin, "VirtualMonitoring", "Off");
    setPointGain (*plugin, 3, 4.0f); // the fourth target point, 1.6 kHz
    ASSERT_TRUE (settle (*plugin));
    const auto raised = measure (*plugin);
    EXPECT_NEAR (raised.at (50.0), corrected.at (50.0), 0.5);
    EXPECT_GT (raised.at (1600.0) - corrected.at (1600.0), 2.0);

    // The host saves the session and opens it in a new instance.
    juce::MemoryBlock session;
    plugin->getStateInformation (session);
    plugin->releaseResources();
    plugin.reset();

    auto reopened = loadPlugin();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (session.getData(), static_cast<int> (session.getSize()));
    ASSERT_TRUE (settle (*reopened));
    const auto restored = measure (*reopened);
    for (double f : checkFrequencies())
        EXPECT_NEAR (restored.at (f), raised.at (f), 0.5) << f << " Hz after reopening";
    reopened->releaseResources();
}
