#pragma once

#include "common/gui/binding/ValueTreeWidgetController.h"
#include "common/gui/graph/Graph.h"
#include "common/gui/graph/GraphLambdaElement.h"
#include "common/gui/graph/GraphLayer.h"
#include "common/gui/graph/GraphOpenGLCurve.h"
#include "common/state/UpdateFunction.h"
#include "common/state/UpdateQueue.h"
#include "common/state/ValueTreeController.h"
#include "correction/editor/graph/GraphDragger.h"
#include "correction/editor/graph/GraphHorizontalDragger.h"
#include "correction/editor/graph/GraphTooltip.h"
#include "correction/editor/ValueAnimator.h"
#include "correction/engine/analyser/FFTSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace Zo::PimLayout::Interface
{
class Builder;
}

namespace Zo::Products::Qel3::Correction::Engine
{
class CorrectionContext;
}

namespace Zo::Products::Qel3::Correction::Components
{

/** The editor's response display: two graphs laid on top of each other, the
    analyser's (+6 to -78 dB, carrying the grid) below the responses'
    (+14 to -14 dB), over a logarithmic 20 Hz to 20 kHz axis. It shows the
    measured ("before") and predicted ("after") responses, the target, the
    analyser as a filled area and, in the edit view, the correction range
    and the six target points as handles with a tooltip for the selected one.

    The curves' data is prepared once per change of their keys: the measured
    and predicted curves when the editor drains its queue, the two targets at
    once inside the call that changes a point, so they follow a drag within
    the same mouse callback.

    Message thread only. The queue and the timer are the open editor's and
    must outlive the section; the section leaves the analyser's listener
    lists before anything of it goes. */
class GraphSection : public juce::Component,
                     public Engine::FFTSource::Listener
{
public:
    using Graph = Common::Components::Graph;
    using GraphLayer = Common::Components::GraphLayer;
    using GraphLambdaElement = Common::Components::GraphLambdaElement;
    using GraphOpenGLCurve = Common::Components::GraphOpenGLCurve;

    static constexpr int graphTop = 141;

    GraphSection (Engine::CorrectionContext& context, Common::State::UpdateQueue& editorQueue, Pim::Timer& editorTimer);
    ~GraphSection() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics&) override {}
    void resized() override;

    void spectrumReady (Engine::FFTSource& source, int32_t remaining, const float* levels) override;

    /** Every curve gives up its textures, and the section its kept layers;
        call while the editor's OpenGL context is still current (when it
        closes). */
    void releaseCurveTextures();

    /** The frame the editor is about to paint: its OpenGL frame buffer and
        height in pixels, the area it paints (pixels, rows from the top), the
        pixels per section unit and the section's top-left pixel. */
    struct KeptLayerFrame
    {
        unsigned int frameBuffer = 0;
        int height = 0;
        juce::RectangleList<int> area;
        float scale = 1.0f;
        juce::Point<float> sectionOrigin;
    };

    /** Paints again what was invalidated of the layer the section keeps under
        the analyser, so that painting the section into that frame copies it
        instead of painting all beneath the analyser again. Call with the
        editor's OpenGL context current, before painting into the frame
        begins (the layer is painted through a context of its own). Without
        it the section paints as any other component. */
    void prepareKeptLayer (const KeptLayerFrame& frame);

    /** Where the frame prepared for gets the editor's background from the
        kept layer (section coordinates; empty when it does not): the editor
        need not fill it. */
    juce::Rectangle<int> getAreaCoveredByKeptLayer() const;

    /** Since the section was built: how often the kept layer under the
        analyser was painted again (in part or whole), and how often a frame
        was composed from it. */
    struct KeptLayerCounts
    {
        int refreshes = 0, copies = 0;
    };
    KeptLayerCounts getKeptLayerCounts() const noexcept;

    void updateBeforeCurves();
    void updateAfterCurves();
    void updatePlayTargetCurve();
    void updateEditTargetCurve();
    void updateSelectedPoint();

    Graph& getRtaGraph() noexcept { return rtaGraph; }
    Graph& getResponseGraph() noexcept { return responseGraph; }
    GraphLayer& getPlayLayer() noexcept { return playLayer; }
    GraphLayer& getEditLayer() noexcept { return editLayer; }
    GraphOpenGLCurve& getRtaCurve() noexcept { return rtaCurve; }
    GraphOpenGLCurve& getPlayTargetCurve() noexcept { return playTargetCurve; }
    GraphOpenGLCurve& getEditTargetCurve() noexcept { return editTargetCurve; }
    GraphOpenGLCurve& getBeforeCurve (int channel) noexcept { return channel == 0 ? beforeCurveL : beforeCurveR; }
    GraphOpenGLCurve& getAfterCurve (int channel) noexcept { return channel == 0 ? afterCurveL : afterCurveR; }
    GraphLambdaElement& getLowRangeShade() noexcept { return lowRangeShade; }
    GraphLambdaElement& getHighRangeShade() noexcept { return highRangeShade; }
    GraphHorizontalDragger& getLowRangeDragger() noexcept { return lowRangeDragger; }
    GraphHorizontalDragger& getHighRangeDragger() noexcept { return highRangeDragger; }
    const std::vector<std::unique_ptr<GraphDragger>>& getPointDraggers() const noexcept { return pointDraggers; }
    GraphTooltip* getTooltip() const noexcept { return tooltip.get(); }
    /** The panel's "RTAButton", or null when the panel lacks it. */
    juce::Button* getRtaButton() const noexcept { return rtaButton; }

private:
    struct LayerCache;
    struct RepaintMarker;

    void createGraphs();
    void createCurves();
    void createRangeElements();
    void createPointHandling();
    void addPointDragger (Common::State::Node& parent, int index);
    void removePointDragger (Common::State::Node& parent, Common::State::Node& child, int index);
    void switchView (bool isPlay);
    void bindRtaButton();
    Engine::FFTSource* getSpectrumSource() const;

    Engine::CorrectionContext& context;
    Common::State::UpdateQueue& queue;
    std::unique_ptr<PimLayout::Interface::Builder> builder;
    ValueAnimator viewAnimator;
    Common::State::ValueTreeWidgetController controller;
    Common::State::UpdateFunction lowRangeFunction, highRangeFunction;
    std::vector<std::unique_ptr<Common::State::ValueTreeController>> pointControllers;
    Common::State::ValueTreeController curveController;
    Graph responseGraph;
    Graph rtaGraph;
    GraphOpenGLCurve rtaCurve;
    GraphOpenGLCurve playTargetCurve;
    GraphLayer playLayer;
    GraphOpenGLCurve beforeCurveL, beforeCurveR, afterCurveL, afterCurveR;
    GraphLayer editLayer;
    GraphOpenGLCurve editTargetCurve;
    GraphLambdaElement lowRangeShade, highRangeShade;
    GraphHorizontalDragger lowRangeDragger, highRangeDragger;
    std::vector<std::unique_ptr<GraphDragger>> pointDraggers;
    std::unique_ptr<GraphTooltip> tooltip;
    juce::Button* rtaButton = nullptr;
    LayerCache* layerCache = nullptr; // owned by this component as its cached image
    float analyserTop = 0.0f;         // the analyser's highest row last painted, in the curve's coordinates

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphSection)
};

} // namespace Zo::Products::Qel3::Correction::Components
