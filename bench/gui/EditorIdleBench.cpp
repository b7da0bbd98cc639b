// The open editor idling: a 1140 x 700 window composited by an OpenGL
// context with component painting (as the plug-in's editor), the graph
// section in its place with a 32768-bin measurement loaded, the analyser on
// and every curve shown, and the editor's 60 Hz clock draining the update
// queue and asking the analyser for frames. No audio plays, so nothing
// changes: the figure is what an open but idle editor costs.
//
// Reported: process CPU time over wall time while the message loop runs for
// a few seconds (1.0 = one core busy), per view. Needs a display: run under
// xvfb-run with LIBGL_ALWAYS_SOFTWARE=1.

#include "common/state/CorrectionIds.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "common/state/UpdateQueue.h"
#include "correction/editor/GraphSection.h"
#include "correction/engine/AudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_opengl/juce_opengl.h>

#include <X11/Xlib.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>

using namespace Zo::Products::Qel3;
namespace Keys = Common::State::CorrectionIds;

namespace
{
double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (timeval t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

juce::var measurement (int samples, double rate)
{
    juce::AudioBuffer<float> audio (2, samples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, i % 2 == 0 ? 0.01f * (1.2f + std::sin ((float) i * 0.01f + (float) c)) : 0.0f);
    return juce::var (new Common::State::RefCountedAudioBuffer (std::move (audio), rate));
}

// The editor in miniature: its background, the graph section, its clock.
struct IdleEditor : juce::Component
{
    IdleEditor()
    {
        auto& node = processor.getCorrectionNode();
        node.setProperty (Keys::MeasurementFFT, measurement (65536, 48000.0));
        node.setProperty (Keys::AfterFFT, measurement (32768, 48000.0));
        node.setProperty (Keys::RTAEnabled, true);
        for (auto key : { Keys::CurveEnabledBeforeL, Keys::CurveEnabledBeforeR, Keys::CurveEnabledAfterL,
                          Keys::CurveEnabledAfterR, Keys::CurveEnabledTarget })
            node.setProperty (key, true);

        setOpaque (true);
        setSize (1140, 700);
        section = std::make_unique<Correction::Components::GraphSection> (*processor.getCorrectionContext(), queue, clock);
        section->setInterceptsMouseClicks (false, true);
        addAndMakeVisible (*section);
        section->setBounds (0, 45, 1140, 474);

        clock.setFrequency (60);
        clock.setCallback ([this] {
            queue.processAll();
            if (auto* rta = processor.getRtaEngine())
                rta->getFFTSource().processFrames();
        });
        clock.start();

        addToDesktop (0);
        setVisible (true);
        context.setComponentPaintingEnabled (true);
        context.attachTo (*this);
    }

    ~IdleEditor() override
    {
        context.executeOnGLThread ([this] (juce::OpenGLContext&) { section->releaseCurveTextures(); }, true);
        context.detach();
        section.reset();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (42, 42, 42)); }

    Correction::AudioProcessor processor { juce::PluginHostType::UnknownHost };
    Common::State::UpdateQueue queue;
    Zo::Pim::Timer clock;
    std::unique_ptr<Correction::Components::GraphSection> section;
    juce::OpenGLContext context;
};

void runLoopFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

void EditorIdle (benchmark::State& state)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError ("no display: run under xvfb-run");
        return;
    }
    const bool edit = state.range (0) != 0;
    state.SetLabel (edit ? "edit view" : "play view");
    IdleEditor editor;
    editor.processor.getCorrectionNode().setProperty (Keys::ViewedMainPanelId, edit ? "PanelEdit" : "PanelPlay");
    runLoopFor (1500); // first frames, fades, texture uploads
    // The measurement starts a filter design on the processor's thread: the
    // editor idles once that is done.
    for (int waited = 0; waited < 30000 && (bool) editor.processor.getCorrectionNode().getProperty (Keys::IsCalculatingFilter); waited += 100)
        runLoopFor (100);
    runLoopFor (500);

    double cpu = 0.0, wall = 0.0;
    for (auto _ : state)
    {
        const auto cpuStart = cpuSeconds();
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        runLoopFor (3000);
        cpu += cpuSeconds() - cpuStart;
        wall += (juce::Time::getMillisecondCounterHiRes() - wallStart) * 1.0e-3;
    }
    state.counters["cpu_per_wall"] = cpu / wall;
}
BENCHMARK (EditorIdle)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace

int main (int argc, char** argv)
{
    // The panels come from the built resource pack, through a machine
    // settings folder of this run alone; settings and documents stay there too.
    const auto machine = juce::File::createTempFile ("qel-bench");
    machine.getChildFile ("Zovia Audio").createDirectory();
    machine.getChildFile ("Zovia Audio/Qel3.properties").replaceWithText ("ResPath=" QEL_BENCH_RESOURCE_PACK "\n");
    ::setenv ("QEL3_MACHINE_SETTINGS_DIR", machine.getFullPathName().toRawUTF8(), 1);
    ::setenv ("HOME", machine.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", machine.getChildFile ("config").getFullPathName().toRawUTF8(), 1);

    // On a bare X server (no window manager) JUCE sets properties with atoms
    // nobody has created; the errors are harmless.
    XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    machine.deleteRecursively();
    return 0;
}
