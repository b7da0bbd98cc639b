/*
 * Renders a `GraphSection` off screen through an OpenGL test window and judges it by its pixels.
 * Both tests fill the processor's state node, then run a timer whose callback drains the update
 * queue, so property writes reach the section while messages are pumped. The first test samples
 * background, labels and curve colours in the two views. The second composes frames from the kept
 * layer, compares them with a plain rendering and reads the layer's counters to see when it was
 * painted again. Each test ends by releasing the curve textures on the GL context, while section
 * and window still exist.
 */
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
// The initialiser is there for its call, which runs before the tests of this file; nothing reads
// the variable, hence the attribute.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// A room response: a low-frequency hump, a dip and a roll-off with some
// ripple around `level`; stride 2 gives the packed layout of a measurement.
juce::var roomSpectrum (float tilt, int stride, float level, int channels)
{
    // The bins span 0 to 24 kHz, about 1.46 Hz apart. With stride 2 the buffer holds 32768 samples
    // per channel, values at the even indexes and zeros between them.
    const int bins = 16384;
    juce::AudioBuffer<float> audio (channels, bins * stride);
    // A new AudioBuffer is uninitialised, and with stride 2 the loop skips the odd samples, so
    // they must be zeroed here.
    audio.clear();
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < bins; ++k)
        {
            // Bin 0 would give log2 (0), minus infinity; the floor of 1 Hz keeps the octave
            // finite.
            const auto f = std::max (1.0, k * 24000.0 / bins);
            const auto octave = std::log2 (f / 1000.0);
            // The hump adds 6 dB at 60 Hz and about 2.2 dB an octave away; the dip takes 5 dB at
            // 180 Hz and is three times as narrow. Above 1 kHz the level falls by `tilt` dB per
            // octave, 0.3 dB more for the second channel: with tilt 0.6 that channel is 1.8 dB
            // down at 4 kHz, before the ripple.
            const auto db = 6.0 * std::exp (-std::pow (std::log2 (f / 60.0), 2.0)) - 5.0 * std::exp (-std::pow (std::log2 (f / 180.0) * 3.0, 2.0))
                            - (tilt + 0.3 * c) * std::max (0.0, octave) + 1.5 * std::sin (k * 0.37 + c);
            // Decibels become a linear factor on `level`: +6 dB about doubles it, so 0.01 turns
            // into roughly 0.02.
            audio.setSample (c, k * stride, level * (float) std::pow (10.0, db / 20.0));
        }
    // The var holds a counted reference to the buffer, which is freed with the last reference, so
    // nobody deletes it by hand.
    return juce::var (new Common::State::RefCountedAudioBuffer (std::move (audio), 48000.0));
}

// One matching pixel is enough, and alpha is ignored. The tolerance holds for each channel by
// itself: grey 30 with tolerance 4 accepts 26 to 34. An empty area gives false.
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

// The largest difference of any channel between two pictures of one size.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    // Alpha is left out of the comparison. Identical pictures give 0; the kept layer test accepts
    // 1, a single step of rounding in a channel.
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            largest = std::max ({ largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()) });
        }
    return largest;
}

// An analyser spectrum as music would give it, tilted by `tilt` dB.
std::vector<float> musicSpectrum (float tilt)
{
    std::vector<float> spectrum (4096);
    // `tilt` is added to each bin alike, so it shifts the whole curve up or down and leaves its
    // slope as it is. With 0 the curve starts at -30 dB and has lost 10 dB by bin 40, give or take
    // the ripple of 3 dB.
    for (size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = -30.0f + tilt - 10.0f * std::log2 (1.0f + (float) k / 40.0f) + 3.0f * std::sin ((float) k * 0.7f);
    return spectrum;
}
// The machine settings name the build's resource pack, for its fonts and panels.
void usePackOfTheBuild()
{
    const auto settings = Zo::Testing::getTestMachineSettingsFolder().getChildFile ("Zovia Audio/Qel3.properties");
    // The folder has to exist before the file can be written. Both tests do this before they
    // construct the processor.
    settings.getParentDirectory().createDirectory();
    settings.replaceWithText ("ResPath=" QEL_TEST_RESOURCE_PACK "\n");
}
} // namespace

// The section as the editor shows it in each view, over the editor's
// background. With QEL_SCREENSHOT_DIR set, "GraphSectionPlay.png" and
// "GraphSectionEdit.png" are kept there for a person to look at.
TEST (GraphSectionPicture, BothViewsWithAMeasurement)
{
    usePackOfTheBuild();

    Correction::AudioProcessor processor (juce::PluginHostType::UnknownHost);
    auto& root = processor.getCorrectionNode();
    // The measurement goes in with stride 2 and the predicted response below with stride 1: the
    // two properties hold different layouts.
    root.setProperty (Keys::MeasurementFFT, roomSpectrum (0.6f, 2, 0.01f, 2));
    root.setProperty (Keys::AfterFFT, roomSpectrum (0.1f, 1, 0.4f, 2));
    root.setProperty (Keys::CurveSmoothing, 0.1f);
    root.setProperty (Keys::RTAEnabled, true);
    for (auto key : { Keys::CurveEnabledBeforeL, Keys::CurveEnabledBeforeR, Keys::CurveEnabledAfterL, Keys::CurveEnabledAfterR,
                      Keys::CurveEnabledTarget })
        root.setProperty (key, true);
    // Two points off zero, one up and one down, bend the target curve away from a flat line.
    root.getChild (2).setProperty (Keys::PointGain, 4.0f);
    root.getChild (4).setProperty (Keys::PointGain, -3.0f);
    root.setProperty (Keys::LowRange, 40.0f);
    root.setProperty (Keys::HighRange, 16000.0f);

    // Declared before the section, queue and clock are destroyed after it; the queue also outlives
    // the clock, whose callback refers to it.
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
    // `spectrumReady` is handed a bare pointer without a length, so this must equal the size of
    // `spectrum`.
    analyser.numPoints = 4096;
    analyser.sampleRate = 48000.0;
    Correction::Engine::FFTSource source (1024, analyser);
    section.spectrumReady (source, 0, spectrum.data());

    const juce::Colour editorBackground (42, 42, 42);
    // One section goes through both views, so the second round also covers the switch from play to
    // edit.
    for (const auto* view : { "PanelPlay", "PanelEdit" })
    {
        SCOPED_TRACE (view);
        root.setProperty (Keys::ViewedMainPanelId, juce::String (view));
        // -1 selects no point; in the edit view the third point, index 2, is selected.
        root.setProperty (Keys::SelectedCustomPoint, juce::String (view) == "PanelEdit" ? 2 : -1);
        const bool isPlay = juce::String (view) == "PanelPlay";
        // The layer of the other view. Rendering before it is hidden would catch both layers in
        // the middle of the cross-fade.
        auto& hidden = isPlay ? section.getEditLayer() : section.getPlayLayer();
        ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return ! hidden.isVisible(); }, 5000)); // the fade has ended

        const auto image = window.render ({ &section }, editorBackground);
        if (const auto folder = juce::SystemStats::getEnvironmentVariable ("QEL_SCREENSHOT_DIR", {}); folder.isNotEmpty())
        {
            const auto file = juce::File (folder).getChildFile (juce::String ("GraphSection") + (isPlay ? "Play" : "Edit") + ".png");
            // FileOutputStream appends to an existing file, so an older picture must go first or
            // the new PNG would land behind its data.
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }

        // The top band shows what lies beneath; the graphs lie on the panel's dark background.
        EXPECT_EQ (image.getPixelAt (500, 60).withAlpha (1.0f), editorBackground);
        // Tolerance 4 reaches up to 34, so the editor's own grey of 42 cannot pass for the panel.
        EXPECT_TRUE (hasColour (image, { 10, 400, 40, 40 }, juce::Colour (30, 30, 30), 4));
        // Labels where they belong, the analyser's darker than the responses'; "1 kHz" near x 638.
        const auto brightest = [&] (juce::Rectangle<int> area) {
            float top = 0.0f;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    top = std::max (top, image.getPixelAt (x, y).getBrightness());
            return top;
        };
        // The graphs start 141 below the section's top, and 34 is the top of the first label
        // within them.
        const auto analyserLabel = brightest ({ 1070, 141 + 34, 60, 18 });
        const auto responseLabel = brightest ({ 17, 141 + 34, 60, 18 });
        EXPECT_GT (analyserLabel, 0.25f);
        EXPECT_GT (responseLabel, analyserLabel + 0.1f);
        // On a logarithmic axis from 20 Hz to 20 kHz, 1 kHz lies at 92 + 964 * 0.566 = 638, the
        // middle of this box.
        EXPECT_GT (brightest ({ 618, 141 + 304, 40, 18 }), 0.45f);
        EXPECT_LT (brightest ({ 560, 141 + 304, 30, 18 }), 0.2f); // between "500 Hz" and "1 kHz"
        // The curves in their colours.
        const juce::Rectangle<int> plot (92, 141 + 24, 964, 264);
        // Thin lines blend with what is under them, so the tolerance is wide and one close pixel
        // in the plot is enough.
        for (auto colour : { juce::Colour (84, 145, 82), juce::Colour (153, 191, 89), juce::Colour (225, 110, 56), juce::Colour (230, 165, 67) })
            EXPECT_TRUE (hasColour (image, plot, colour, 24)) << colour.toDisplayString (false);
    }

    // GL objects can be deleted only with their context active, hence the detour through `onGL`.
    window.onGL ([&] (juce::OpenGLContext&) { section.releaseCurveTextures(); });
}

// The editor composes its frames from the layer the section keeps under the
// analyser: that picture must be the section's own, after the analyser or a
// curve over it changed (the layer kept as it was) and after what lies under
// it moved (the layer painted again).
TEST (GraphSectionPicture, KeptLayerPicturesAsThePlainSectionAndFollowsWhatLiesUnderTheAnalyser)
{
    usePackOfTheBuild();

    Correction::AudioProcessor processor (juce::PluginHostType::UnknownHost);
    auto& root = processor.getCorrectionNode();
    root.setProperty (Keys::MeasurementFFT, roomSpectrum (0.6f, 2, 0.01f, 2));
    root.setProperty (Keys::RTAEnabled, true);
    root.setProperty (Keys::CurveEnabledBeforeL, true);
    root.setProperty (Keys::ViewedMainPanelId, juce::String ("PanelPlay"));

    Common::State::UpdateQueue queue;
    Zo::Pim::Timer clock;
    clock.setFrequency (60);
    clock.setCallback ([&] { queue.processAll(); });
    clock.start();

    // The section shown, as in the editor, so that it hears every repaint
    // of its own; its holder keeps it out of the window's software painting.
    struct NotPainted : juce::CachedComponentImage
    {
        // JUCE paints a component through its cached image if it has one, so this empty body keeps
        // the holder and its children off the screen.
        void paint (juce::Graphics&) override {}
        // Returning true lets the repaint travel on to the parent; false would stop it here.
        bool invalidateAll() override { return true; }
        bool invalidate (const juce::Rectangle<int>&) override { return true; }
        void releaseResources() override {}
    };
    Zo::Testing::OpenGLTestWindow window (1140, 474);
    juce::Component holder;
    // The component takes ownership of the object, so the bare `new` does not leak.
    holder.setCachedComponentImage (new NotPainted());
    holder.setBounds (0, 0, 1140, 474);
    window.getHost().addAndMakeVisible (holder);
    GraphSection section (*processor.getCorrectionContext(), queue, clock);
    holder.addAndMakeVisible (section);
    section.setBounds (0, 0, 1140, 474);
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return ! section.getEditLayer().isVisible(); }, 5000));

    Correction::Engine::FFTSource::Settings analyser;
    analyser.numPoints = 4096;
    analyser.sampleRate = 48000.0;
    Correction::Engine::FFTSource source (1024, analyser);
    auto spectrum = musicSpectrum (0.0f);
    section.spectrumReady (source, 0, spectrum.data());

    const juce::Colour editorBackground (42, 42, 42);
    // As the editor paints a frame: its background, then the section.
    const auto composed = [&] {
        // The result is filled inside the GL callback and converted to a software image there, so
        // its pixels can be read once the callback is over.
        juce::Image result;
        window.onGL ([&] (juce::OpenGLContext&) {
            juce::Image target (juce::OpenGLImageType().create (juce::Image::ARGB, 1140, 474, true));
            GraphSection::KeptLayerFrame frame;
            frame.frameBuffer = juce::OpenGLImageType::getFrameBufferFrom (target)->getFrameBufferID();
            frame.height = 474;
            frame.area = juce::Rectangle<int> (1140, 474);
            // The layer is prepared before painting starts, for the same frame buffer the section
            // is then painted into.
            section.prepareKeptLayer (frame);
            {
                // The inner scope ends the Graphics before the conversion, which flushes its
                // drawing into the frame buffer.
                juce::Graphics g (target);
                g.fillAll (editorBackground);
                section.getCachedComponentImage()->paint (g);
            }
            result = juce::SoftwareImageType().convert (target);
        });
        return result;
    };
    const auto plain = [&] { return window.render ({ &section }, editorBackground); };

    const auto first = composed();
    // The first frame has to paint the layer once and copy it once; later steps are measured
    // against these counts.
    auto counts = section.getKeptLayerCounts();
    EXPECT_EQ (counts.refreshes, 1);
    EXPECT_EQ (counts.copies, 1);
    EXPECT_LE (largestDifference (first, plain()), 1);

    // Traces last until the end of the test body, so a failure further down lists the steps
    // already passed as well.
    SCOPED_TRACE ("the analyser moves");
    spectrum = musicSpectrum (12.0f);
    section.spectrumReady (source, 0, spectrum.data());
    const auto moved = composed();
    EXPECT_EQ (section.getKeptLayerCounts().refreshes, counts.refreshes) << "the kept layer stays";
    // Without this check, a frame that had not changed at all could go unnoticed in the counters.
    EXPECT_GT (largestDifference (moved, first), 20) << "the analyser is drawn anew";
    EXPECT_LE (largestDifference (moved, plain()), 1);

    SCOPED_TRACE ("a response curve goes");
    counts = section.getKeptLayerCounts();
    root.setProperty (Keys::CurveEnabledBeforeL, false);
    // The switch reaches the curve through the queue, which the clock drains while messages are
    // pumped.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return ! section.getBeforeCurve (0).isVisible(); }, 5000));
    const auto curveGone = composed();
    EXPECT_EQ (section.getKeptLayerCounts().refreshes, counts.refreshes) << "the kept layer lies under the curves";
    EXPECT_GT (largestDifference (curveGone, moved), 20);
    EXPECT_LE (largestDifference (curveGone, plain()), 1);

    SCOPED_TRACE ("the grid and labels move");
    counts = section.getKeptLayerCounts();
    // This moves the analyser's plot directly, with no state property involved, so there is
    // nothing to wait for. More than one repaint of the layer is accepted.
    section.getRtaGraph().setPlotBounds ({ 150, 40, 800, 200 });
    const auto regridded = composed();
    EXPECT_GT (section.getKeptLayerCounts().refreshes, counts.refreshes) << "the kept layer is painted again";
    EXPECT_GT (largestDifference (regridded, curveGone), 20);
    EXPECT_LE (largestDifference (regridded, plain()), 1);

    window.onGL ([&] (juce::OpenGLContext&) { section.releaseCurveTextures(); });
}
