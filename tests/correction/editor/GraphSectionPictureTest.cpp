#include "correction/editor/GraphSection.h"

#include "common/state/CorrectionIds.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "correction/engine/AudioProcessor.h"
#include "tests/common/gui/OpenGLTestWindow.h"
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Zo::Products::Qel3;
using Correction::Components::GraphSection;
namespace Keys = Common::State::CorrectionIds;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// A room response: a low-frequency hump, a dip and a roll-off with some
// ripple around `level`; stride 2 gives the packed layout of a measurement.
juce::var roomSpectrum (float tilt, int stride, float level, int channels)
{
    const int bins = 16384;
    juce::AudioBuffer<float> audio (channels, bins * stride);
    audio.clear();
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < bins; ++k)
        {
            const auto f = std::max (1.0, k * 24000.0 / bins);
            const auto octave = std::log2 (f / 1000.0);
            const auto db = 6.0 * std::exp (-std::pow (std::log2 (f / 60.0), 2.0)) - 5.0 * std::exp (-std::pow (std::log2 (f / 180.0) * 3.0, 2.0))
                            - (tilt + 0.3 * c) * std::max (0.0, octave) + 1.5 * std::sin (k * 0.37 + c);
            audio.setSample (c, k * stride, level * (float) std::pow (10.0, db / 20.0));
        }
    return juce::var (new Common::State::RefCountedAudioBuffer (std::move (audio), 48000.0));
}

bool hasColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - colour.getRed()) <= tolerance && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (p.getBlue() - colour.getBlue()) <= tolerance)
                return true;
        }
    return false;
}
} // namespace

// The section as the editor shows it in each view, over the editor's
// background. With QEL_SCREENSHOT_DIR set, "GraphSectionPlay.png" and
// "GraphSectionEdit.png" are kept there for a person to look at.
TEST (GraphSectionPicture, BothViewsWithAMeasurement)
{
    const auto settings = Zo::Testing::getTestMachineSettingsFolder().getChildFile ("Zovia Audio/Qel3.properties");
    settings.getParentDirectory().createDirectory();
    settings.replaceWithText ("ResPath=" QEL_TEST_RESOURCE_PACK "\n");

    Correction::AudioProcessor processor (juce::PluginHostType::UnknownHost);
    auto& root = processor.getCorrectionNode();
    root.setProperty (Keys::MeasurementFFT, roomSpectrum (0.6f, 2, 0.01f, 2));
    root.setProperty (Keys::AfterFFT, roomSpectrum (0.1f, 1, 0.4f, 2));
    root.setProperty (Keys::CurveSmoothing, 0.1f);
    root.setProperty (Keys::RTAEnabled, true);
    for (auto key : { Keys::CurveEnabledBeforeL, Keys::CurveEnabledBeforeR, Keys::CurveEnabledAfterL, Keys::CurveEnabledAfterR,
                      Keys::CurveEnabledTarget })
        root.setProperty (key, true);
    root.getChild (2).setProperty (Keys::PointGain, 4.0f);
    root.getChild (4).setProperty (Keys::PointGain, -3.0f);
    root.setProperty (Keys::LowRange, 40.0f);
    root.setProperty (Keys::HighRange, 16000.0f);

    Common::State::UpdateQueue queue;
    Zo::Pim::Timer clock;
    clock.setFrequency (60);
    clock.setCallback ([&] { queue.processAll(); });
    clock.start();

    Zo::Testing::OpenGLTestWindow window (1140, 474);
    GraphSection section (*processor.getCorrectionContext(), queue, clock);
    window.addHidden (section);
    section.setBounds (0, 0, 1140, 474);

    // An analyser spectrum as music would give it.
    std::vector<float> spectrum (4096);
    for (size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = -30.0f - 10.0f * std::log2 (1.0f + (float) k / 40.0f) + 3.0f * std::sin ((float) k * 0.7f);
    Correction::Engine::FFTSource::Settings analyser;
    analyser.numPoints = 4096;
    analyser.sampleRate = 48000.0;
    Correction::Engine::FFTSource source (1024, analyser);
    section.spectrumReady (source, 0, spectrum.data());

    const juce::Colour editorBackground (42, 42, 42);
    for (const auto* view : { "PanelPlay", "PanelEdit" })
    {
        SCOPED_TRACE (view);
        root.setProperty (Keys::ViewedMainPanelId, juce::String (view));
        root.setProperty (Keys::SelectedCustomPoint, juce::String (view) == "PanelEdit" ? 2 : -1);
        const bool isPlay = juce::String (view) == "PanelPlay";
        auto& hidden = isPlay ? section.getEditLayer() : section.getPlayLayer();
        ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return ! hidden.isVisible(); }, 5000)); // the fade has ended

        const auto image = window.render ({ &section }, editorBackground);
        if (const auto folder = juce::SystemStats::getEnvironmentVariable ("QEL_SCREENSHOT_DIR", {}); folder.isNotEmpty())
        {
            const auto file = juce::File (folder).getChildFile (juce::String ("GraphSection") + (isPlay ? "Play" : "Edit") + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }

        // The top band shows what lies beneath; the graphs lie on the panel's dark background.
        EXPECT_EQ (image.getPixelAt (500, 60).withAlpha (1.0f), editorBackground);
        EXPECT_TRUE (hasColour (image, { 10, 400, 40, 40 }, juce::Colour (30, 30, 30), 4));
        // Labels where they belong, the analyser's darker than the responses'; "1 kHz" near x 638.
        const auto brightest = [&] (juce::Rectangle<int> area) {
            float top = 0.0f;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    top = std::max (top, image.getPixelAt (x, y).getBrightness());
            return top;
        };
        const auto analyserLabel = brightest ({ 1070, 141 + 34, 60, 18 });
        const auto responseLabel = brightest ({ 17, 141 + 34, 60, 18 });
        EXPECT_GT (analyserLabel, 0.25f);
        EXPECT_GT (responseLabel, analyserLabel + 0.1f);
        EXPECT_GT (brightest ({ 618, 141 + 304, 40, 18 }), 0.45f);
        EXPECT_LT (brightest ({ 560, 141 + 304, 30, 18 }), 0.2f); // between "500 Hz" and "1 kHz"
        // The curves in their colours.
        const juce::Rectangle<int> plot (92, 141 + 24, 964, 264);
        for (auto colour : { juce::Colour (84, 145, 82), juce::Colour (153, 191, 89), juce::Colour (225, 110, 56), juce::Colour (230, 165, 67) })
            EXPECT_TRUE (hasColour (image, plot, colour, 24)) << colour.toDisplayString (false);
    }

    window.onGL ([&] (juce::OpenGLContext&) { section.releaseCurveTextures(); });
}
