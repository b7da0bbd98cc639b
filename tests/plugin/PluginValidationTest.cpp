// pluginval, the validator users of JUCE-world hosts run on a plug-in before
// trusting it, at its strictest level and with its editor tests, on the built
// VST3 and VST2: once in a home with no measurement, once with one that the
// plug-in picks up when it starts. It runs as its own program, in this
// process's private home (it inherits the environment) with the resource
// pack reachable, on the display of the gui tests.
//
// pluginval is not part of the project: QEL_PLUGINVAL names its binary (the
// CI builds one), and without it the test says so and is skipped.

#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/TestHome.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <ostream>

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

struct Case
{
    const char* format;
    const char* path;
    bool measurement;
};

void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.format << (c.measurement ? " with a measurement" : " without a measurement");
}

std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    return std::string (info.param.format) + (info.param.measurement ? "WithAMeasurement" : "WithoutAMeasurement");
}

juce::File resultsFolder()
{
    return Zo::Testing::getTestHome().getChildFile ("Documents/Zovia Audio/Qel System 3/AnalysisResults");
}

bool writeMeasurement (const juce::String& name)
{
    juce::ChildProcess writer;
    const juce::StringArray args { QEL_WRITE_MEASUREMENT, resultsFolder().getFullPathName(), name, "48000" };
    return writer.start (args) && writer.waitForProcessToFinish (20000) && writer.getExitCode() == 0
           && resultsFolder().getChildFile (name + ".qel3a").existsAsFile();
}

// pluginval marks each failed check with "!!!" and its verdict with "FAILED".
juce::String failuresAndTail (const juce::String& log)
{
    const auto lines = juce::StringArray::fromLines (log);
    juce::StringArray report;
    for (const auto& line : lines)
        if (line.contains ("!!!") || line.contains ("FAILED"))
            report.add (line);
    report.add ("--- last lines:");
    for (int i = juce::jmax (0, lines.size() - 40); i < lines.size(); ++i)
        report.add (lines[i]);
    return report.joinIntoString ("\n");
}
} // namespace

class PluginValidation : public ::testing::TestWithParam<Case>
{
};

TEST_P (PluginValidation, PassesTheStrictestLevelWithEditorTests)
{
    const auto pluginval = juce::SystemStats::getEnvironmentVariable ("QEL_PLUGINVAL", {});
    if (pluginval.isEmpty() || ! juce::File (pluginval).existsAsFile())
        GTEST_SKIP() << "No pluginval given: set QEL_PLUGINVAL to its binary (../shared/tools/pluginval/build prints one)";

    const Zo::Testing::ResourcePackInstalled pack (QEL_TEST_RESOURCE_PACK);
    if (GetParam().measurement)
        ASSERT_TRUE (writeMeasurement ("Synthetic room"));

    // Its log goes to a file, read when it ends: a hang (an editor that
    // never closes) must end as a failure with the log so far, not as the
    // test runner's timeout.
    const auto logFile = Zo::Testing::getTestHome().getChildFile ("pluginval.log");
    juce::ChildProcess validator;
    const juce::StringArray command { "/bin/sh", "-c", "log=$1; shift; exec \"$@\" >\"$log\" 2>&1", "sh", logFile.getFullPathName(),
                                      pluginval, "--strictness-level", "10", "--timeout-ms", "120000", "--validate", GetParam().path };
    ASSERT_TRUE (validator.start (command, 0));
    const auto deadline = juce::Time::getMillisecondCounter() + 15 * 60 * 1000;
    while (validator.isRunning() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (100);
    const bool finished = ! validator.isRunning();
    if (! finished)
        validator.kill();
    const auto text = logFile.loadFileAsString();
    ASSERT_TRUE (finished) << "pluginval still running after 15 minutes\n"
                           << failuresAndTail (text);
    EXPECT_EQ (validator.getExitCode(), 0u) << failuresAndTail (text);
    EXPECT_TRUE (text.contains ("SUCCESS")) << failuresAndTail (text);
}

INSTANTIATE_TEST_SUITE_P (Builds, PluginValidation,
                          ::testing::Values (Case { "VST3", QEL_PLUGIN_VST3, false }, Case { "VST3", QEL_PLUGIN_VST3, true },
                                             Case { "VST2", QEL_PLUGIN_VST2, false }, Case { "VST2", QEL_PLUGIN_VST2, true }),
                          caseName);
