// One frame of the response graph with a 32768-bin measurement, the analyser
// on and every curve shown:
//  - Prepare: the seven curves' data made from the state (smoothing of both
//    measured and both predicted channels, the play target through a virtual
//    device on 16384 bins, the edit target, a copy of the analyser spectrum),
//    which happens once per change of their keys;
//  - Frame: the curves drawn through OpenGL with stale data: one data call
//    per pixel column of the 964-pixel plot, the heights, and the texture
//    uploads, for every curve (after a resize) or for the analyser alone
//    with a new spectrum (every frame while it runs). The plot is one pixel
//    high, so the shader's own work, which runs on the GPU in the product,
//    stays out of the figure.
// The goal for both together is under 2 ms on one core. The frame needs a
// display (run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1); without one it
// is skipped.

#include "common/gui/graph/Graph.h"
#include "common/gui/graph/GraphOpenGLCurve.h"
#include "common/state/CorrectionIds.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "common/state/VMResponse.h"
#include "correction/editor/graph/ResponseCurves.h"
#include "correction/engine/CorrectionSchema.h"

#include <benchmark/benchmark.h>
#include <juce_opengl/juce_opengl.h>

#include <X11/Xlib.h>

#include <cmath>

using namespace Zo::Products::Qel3::Common;
using namespace Zo::Products::Qel3::Common::Components;
namespace Keys = State::CorrectionIds;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int measurementBins = 32768;
constexpr int analyserPoints = 8192;
constexpr float smoothingOctaves = 1.0f / 3.0f;

juce::var spectrumBuffer (int samples, int stride)
{
    juce::AudioBuffer<float> audio (2, samples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, i % stride == 0 ? 0.01f * (1.2f + std::sin ((float) i * 0.01f + (float) c)) : 0.0f);
    return juce::var (new State::RefCountedAudioBuffer (std::move (audio), sampleRate));
}

struct Inputs
{
    Inputs()
    {
        Zo::Products::Qel3::Correction::Engine::registerCorrectionNodeType();
        node = State::Node (Keys::Qel3CorrectionNode);
        node.setProperty (Keys::MeasurementFFT, spectrumBuffer (2 * measurementBins, 2));
        node.setProperty (Keys::AfterFFT, spectrumBuffer (16384, 1));
        std::vector<std::pair<float, float>> device;
        for (int i = 0; i < 200; ++i)
            device.emplace_back (20.0f * std::pow (1000.0f, (float) i / 199.0f), 80.0f + 3.0f * std::sin ((float) i * 0.1f));
        node.setProperty (Keys::VirtualMonitoringResponse, juce::var (new State::VMResponse (80.0f, 1.0f, device)));
        node.getChild (2).setProperty (Keys::PointGain, 3.0f);
        for (int k = 0; k < analyserPoints; ++k)
            analyser.push_back (-30.0f - 10.0f * std::log2 (1.0f + (float) k / 40.0f));
    }

    State::Node node;
    std::vector<float> analyser;
};

Inputs& inputs()
{
    static Inputs shared;
    return shared;
}

std::vector<CurveDataFunction> prepareAll()
{
    auto& in = inputs();
    const auto measurement = in.node.getProperty (Keys::MeasurementFFT);
    const auto after = in.node.getProperty (Keys::AfterFFT);
    return { makeBeforeCurveData (measurement, 0, smoothingOctaves), makeBeforeCurveData (measurement, 1, smoothingOctaves),
             makeAfterCurveData (after, 0, smoothingOctaves), makeAfterCurveData (after, 1, smoothingOctaves),
             makePlayTargetCurveData (in.node, sampleRate), makeEditTargetCurveData (in.node),
             makeRtaCurveData (in.analyser.data(), analyserPoints, sampleRate) };
}

void Prepare (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (prepareAll());
}
BENCHMARK (Prepare)->Unit (benchmark::kMillisecond);

// The parts of Prepare, one curve each.
void PrepareOne (benchmark::State& state)
{
    auto& in = inputs();
    const auto measurement = in.node.getProperty (Keys::MeasurementFFT);
    const auto after = in.node.getProperty (Keys::AfterFFT);
    for (auto _ : state)
    {
        switch (state.range (0))
        {
            case 0:
                benchmark::DoNotOptimize (makeBeforeCurveData (measurement, 0, smoothingOctaves));
                break;
            case 1:
                benchmark::DoNotOptimize (makeAfterCurveData (after, 0, smoothingOctaves));
                break;
            case 2:
                benchmark::DoNotOptimize (makePlayTargetCurveData (in.node, sampleRate));
                break;
            case 3:
                benchmark::DoNotOptimize (makeEditTargetCurveData (in.node));
                break;
            default:
                benchmark::DoNotOptimize (makeRtaCurveData (in.analyser.data(), analyserPoints, sampleRate));
                break;
        }
    }
    static const char* const names[] = { "before (one channel)", "after (one channel)", "play target", "edit target", "analyser" };
    state.SetLabel (names[std::min<int64_t> (state.range (0), 4)]);
}
BENCHMARK (PrepareOne)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);

// The two graphs' curves in an OpenGL window of their own.
struct GraphWindow
{
    GraphWindow()
    {
        host.setSize (1140, 40);
        graph.setBounds (host.getLocalBounds());
        host.addChildComponent (graph);
        graph.setRanges ({ 1, 0, 20.0, 20000.0, 14.0, -14.0 });
        graph.setPlotBounds ({ 92, 0, 964, 1 });
        const auto data = prepareAll();
        for (size_t i = 0; i < curves.size(); ++i)
        {
            curves[i].setXRange (20.0f, 20000.0f);
            curves[i].setYRange (-14.0f, 14.0f);
            curves[i].setVerticalFade (16, 16);
            curves[i].setDataFunction (data[i]);
            graph.addElement (&curves[i]);
        }
        host.addToDesktop (0);
        host.setVisible (true);
        context.setComponentPaintingEnabled (false);
        context.attachTo (host);
    }

    ~GraphWindow()
    {
        context.executeOnGLThread ([this] (juce::OpenGLContext&) {
            for (auto& c : curves)
                c.releaseTextures();
        },
                                   true);
        context.detach();
    }

    juce::Component host;
    Graph graph;
    std::array<GraphOpenGLCurve, 7> curves;
    juce::OpenGLContext context;
};

// Every curve redrawn with stale data (as after a resize), or only the
// analyser with a new spectrum (the steady frame while the analyser runs).
void Frame (benchmark::State& state)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError ("no display: run under xvfb-run");
        return;
    }
    const bool everyCurve = state.range (0) != 0;
    state.SetLabel (everyCurve ? "every curve" : "analyser only");
    GraphWindow window;
    auto& analyser = inputs().analyser;
    window.context.executeOnGLThread ([&] (juce::OpenGLContext&) {
        juce::Image target (juce::OpenGLImageType().create (juce::Image::ARGB, 1140, 40, true));
        for (auto _ : state)
        {
            if (everyCurve)
                for (auto& c : window.curves)
                    c.refreshMagnitudes();
            else
                window.curves.back().setDataFunction (makeRtaCurveData (analyser.data(), analyserPoints, sampleRate));
            {
                juce::Graphics g (target);
                window.graph.paintEntireComponent (g, false);
            }
            juce::gl::glFinish();
        }
    },
                                      true);
}
BENCHMARK (Frame)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace

int main (int argc, char** argv)
{
    // On a bare X server (no window manager) JUCE sets properties with atoms
    // nobody has created; the errors are harmless to an off-screen window.
    XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
