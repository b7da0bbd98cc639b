/*
 * Draws the frequency graph: a live spectrum at the back, and over it the before and after
 * responses, the target curves, the range shades and the point handles. Changes in the node tree
 * arrive through two controllers, whose functions give the curves new data or visibility; drags go
 * the other way and write properties. Spectrum levels come in through spectrumReady. For a frame
 * to use the kept image of the still background, prepareKeptLayer has to run before the section
 * paints, and that paint uses the preparation up. Repaint marks keep the moving parts from
 * invalidating the image.
 */
#include "correction/editor/GraphSection.h"

#include "common/state/CorrectionIds.h"
#include "common/state/ValueTexts.h"
#include "correction/editor/AudioProcessorEditor.h"
#include "correction/editor/graph/ResponseCurves.h"
#include "correction/engine/AudioProcessor.h"
#include "correction/engine/CorrectionContext.h"
#include "toolkit/layout/Builder.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/effects/ImageUtilities.h"

#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace Zo::Products::Qel3::Correction::Components
{
using namespace juce::gl;

namespace
{
    namespace Keys = Common::State::CorrectionIds;
    namespace Curves = Common::Components;
    using Common::Components::Graph;
    using Common::Components::GraphLambdaElement;

    const juce::Colour gridColour (68, 68, 68);
    const juce::Colour rtaLabelColour (100, 100, 100);
    const juce::Colour responseLabelColour (179, 179, 179);
    const juce::Colour targetColour (179, 179, 179);
    const juce::Colour beforeLeftColour (84, 145, 82);
    const juce::Colour beforeRightColour (153, 191, 89);
    const juce::Colour afterLeftColour (225, 110, 56);
    const juce::Colour afterRightColour (230, 165, 67);
    const juce::Colour rtaFillColour = juce::Colours::white.withAlpha (0.15f);
    // Fully transparent: the analyser shows by its fill, not by its line.
    const juce::Colour rtaLineColour = juce::Colours::white.withAlpha (0.0f);
    const juce::Colour rangeShadeColour = juce::Colours::white.withAlpha (0.04f);

    // In the coordinates of a graph, spanning x 92 to 1056 and y 24 to 288. Both graphs use it
    // with the same 20 to 20000 range, so a frequency falls on the same column in the two. The
    // margins around it hold the labels.
    const juce::Rectangle<int> plotBounds { 92, 24, 964, 264 };
    constexpr int fadePixels = 16;

    // For example 2.5 gives 2 and 3.5 gives 4.
    int nearest (double v) { return (int) std::nearbyint (v); } // ties to even under the default rounding mode

    // A static text of the graph, buffered to an image and placed by its layout.
    std::unique_ptr<Graph::GraphElement> makeLabel (const juce::String& text, juce::Colour colour, juce::Font font,
                                                    GraphLambdaElement::LayoutFunction layout)
    {
        // The text, colour and font are captured by value because painting happens long after this
        // call. The 60 by 18 box has to match the size the layout functions give the label, or the
        // text would sit off centre.
        auto label = std::make_unique<GraphLambdaElement> (
            [text, colour, font] (juce::Graphics& g, GraphLambdaElement*) {
                g.setFont (font);
                g.setColour (colour);
                g.drawText (text, juce::Rectangle<int> (0, 0, 60, 18), juce::Justification::centred, true);
            },
            std::move (layout));
        label->setBufferedToImage (true);
        return label;
    }

    // The look shared by the response and target curves. The ranges are those given to the
    // response graph, so a curve and the graph's labels agree on where a value lies.
    void setResponseCurve (GraphSection::GraphOpenGLCurve& curve, juce::Colour colour, float thickness)
    {
        curve.setColour (colour);
        curve.setThickness (thickness);
        curve.setHighlightEnabled (false);
        curve.setVerticalFade (fadePixels, fadePixels);
        curve.setHorizontalFade (0, 0);
        curve.setXRange (20.0f, 20000.0f);
        curve.setYRange (-14.0f, 14.0f);
    }
} // namespace

//==============================================================================
/** The analyser moves up to thirty times a second while what lies under it
    (the background, the grid and its labels) stands still, and on a
    software renderer painting all of that again for each of its frames
    costs most of a core. So the section keeps that layer in an OpenGL image,
    paints into it only what anything but the analyser invalidated, and,
    when the editor composes a frame, copies the image into the frame
    (a plain copy, which even a software renderer does at memory speed), then
    draws the analyser and what lies over it as usual.

    The copy replaces what the editor painted beneath the graph area, so the
    layer starts from the editor's own background there, and the copy is made
    only while nothing else of the editor lies beneath that area.

    invalidate runs on the message thread; prepare and paint run where the
    editor paints (the render thread, while the message thread waits). */
struct GraphSection::LayerCache : juce::CachedComponentImage
{
    explicit LayerCache (GraphSection& s) : section (s) {}

    bool invalidateAll() override
    {
        // Everything is repainted into the layer at the next prepare. Returning true lets JUCE
        // carry the repaint on to the parent, so the editor still composes a new frame.
        stale = section.getLocalBounds();
        return true;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        // The analyser's own repaints, and those of what lies over it, leave
        // the kept layer as it is.
        if (passingOver.has_value() && *passingOver == area)
            passingOver.reset();
        else
            stale.add (area);
        // Many small areas cost more to clip to than one that holds them all.
        if (stale.getNumRectangles() > 16)
            stale = stale.getBounds();
        return true;
    }

    void releaseResources() override
    {
        // The image belongs to the OpenGL context, so it is dropped here and made again by the
        // next prepare that can use it. The whole section becomes stale because a new image holds
        // nothing yet.
        under = {};
        stale = section.getLocalBounds();
        frame = {};
    }

    // The graph area: what the kept layer holds, opaque.
    juce::Rectangle<int> keptArea() const
    {
        // Measured in the section's coordinates. The trim is limited to the height, so a section
        // shorter than graphTop gives an empty area and not a negative one.
        return section.getLocalBounds().withTrimmedTop (std::min (graphTop, section.getHeight()));
    }

    void prepare (const KeptLayerFrame& next)
    {
        // Cleared first, so each early return below leaves no frame prepared and paint falls back
        // to painting the section normally.
        frame = {};
        auto* context = juce::OpenGLContext::getCurrentContext();
        const auto scale = next.scale;
        const auto width = juce::roundToInt (scale * (float) section.getWidth());
        const auto height = juce::roundToInt (scale * (float) section.getHeight());
        const auto originX = next.sectionOrigin.x, originY = next.sectionOrigin.y;
        // The copy moves whole pixels, so the section must start on one: an origin of 40.0004
        // passes and is rounded to 40 below, while 40.5 is turned down. The other tests rule out a
        // missing context or target, an empty section and a stacking order in which a copy would
        // hide something.
        if (context == nullptr || width <= 0 || height <= 0 || next.frameBuffer == 0
            || std::abs (originX - std::round (originX)) > 1.0e-3f || std::abs (originY - std::round (originY)) > 1.0e-3f
            || somethingBeneath() || ! analyserOnTopOfItsGraph())
            return;

        // The image is kept in physical pixels, so 1000 units at scale 1.5 need 1500. The scale is
        // compared as well as the size, since two slightly different scales can round to the same
        // size yet place the contents differently.
        if (! under.isValid() || under.getWidth() != width || under.getHeight() != height || std::abs (scale - layerScale) > 1.0e-4f)
        {
            under = juce::Image (juce::OpenGLImageType().create (juce::Image::ARGB, width, height, true));
            layerScale = scale;
            stale = section.getLocalBounds();
            if (! under.isValid())
                return; // the section then paints as any other component
        }
        // Brought up to date before the frame is recorded, so a recorded frame means a layer that
        // was complete at that moment.
        if (! stale.isEmpty())
            refresh (scale, width, height);

        frame = next;
        frame.sectionOrigin = { std::round (originX), std::round (originY) };
    }

    // Whether anything of the editor but its background lies beneath the
    // graph area; the copy would hide it.
    bool somethingBeneath() const
    {
        auto* parent = section.getParentComponent();
        if (parent == nullptr)
            return true;
        const auto area = keptArea() + section.getPosition();
        // JUCE keeps children from back to front, so those met before the section lie beneath it
        // and the search can end at the section itself. In doubt the answer is true, which costs
        // only a normal paint.
        for (auto* sibling : parent->getChildren())
        {
            if (sibling == &section)
                return false;
            if (sibling->isVisible() && sibling->getBoundsInParent().intersects (area))
                return true;
        }
        return true;
    }

    // The layer holds all of the analyser's graph but the analyser: nothing
    // of that graph may lie over it.
    bool analyserOnTopOfItsGraph() const
    {
        // The analyser is drawn after the copy, so a label or line stacked above it would wrongly
        // end up behind it. An empty graph also fails the test.
        const auto& children = section.rtaGraph.getChildren();
        return ! children.isEmpty() && children.getLast() == &section.rtaCurve;
    }

    void refresh (float scale, int width, int height)
    {
        juce::RectangleList<int> pixels;
        // Stale areas become pixels, rounded outwards and widened by one for anti-aliased edges.
        // At scale 1.25 a span from 10 to 21 is 12.5 to 26.25, then 12 to 27, then 11 to 28, cut
        // to the image.
        for (const auto& r : stale)
            pixels.add ((r.getIntersection (keptArea()).toFloat() * scale).getSmallestIntegerContainer().expanded (1).getIntersection ({ width, height }));
        // Emptied before the painting starts, so an area invalidated while it runs is kept for the
        // next refresh.
        stale.clear();
        ++refreshes;
        if (pixels.isEmpty())
            return;

        // Shader-drawn elements place themselves relative to the image they
        // are painted into; the analyser is left out.
        section.getProperties().set (Pim::paintedIntoOwnImage, true);
        // Read by RepaintMarker::paint, which then skips the curve while the rest of its graph
        // paints as usual.
        analyserLeftOut = true;
        {
            // The inner block ends this graphics context, and so finishes the drawing, before the
            // flag and the property are taken back.
            juce::Graphics g (under);
            g.reduceClipRegion (pixels);
            g.addTransform (juce::AffineTransform::scale (scale));
            // Clipped once more in section units, because the extra pixel added above can reach
            // past the top of the graph area.
            g.reduceClipRegion (keptArea());
            g.fillAll (editorBackground);
            const auto& children = section.getChildren();
            // The analyser's graph is the dividing line: it and the children behind it go into the
            // layer, and those in front are painted over the copy in each frame by paint.
            const auto split = children.indexOf (&section.rtaGraph);
            for (int i = 0; i <= split; ++i)
                paintChild (g, *children.getUnchecked (i));
        }
        analyserLeftOut = false;
        section.getProperties().remove (Pim::paintedIntoOwnImage);
    }

    void paint (juce::Graphics& g) override
    {
        // Only into the frame prepared for, as the editor paints it.
        GLint bound = 0;
        if (frame.frameBuffer != 0 && juce::OpenGLContext::getCurrentContext() != nullptr)
            glGetIntegerv (GL_FRAMEBUFFER_BINDING, &bound);
        // The bound framebuffer shows where this paint really goes: a snapshot into some other
        // image must not receive a copy meant for the frame. An area gone stale since prepare, or
        // another scale, also means the layer no longer fits what is being painted.
        if (frame.frameBuffer == 0 || ! under.isValid() || ! stale.isEmpty() || (GLuint) bound != frame.frameBuffer
            || std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() - layerScale) > 1.0e-4f)
        {
            // The editor left its background under the graph to the copy.
            const auto editorLeftBackground = frame.frameBuffer != 0;
            frame = {};
            if (editorLeftBackground)
            {
                // getAreaCoveredByKeptLayer reported the area while the frame was prepared, so the
                // background has to be supplied here when no copy follows.
                g.setColour (editorBackground);
                g.fillRect (keptArea());
            }
            // Paints the component itself and does not go through its cached image, which would
            // lead straight back to this function.
            section.paintEntireComponent (g, false);
            return;
        }

        copyUnder (g);
        ++copies;
        // A prepared frame serves one paint. Without this a later paint could copy to an origin or
        // a framebuffer that no longer applies.
        frame = {};
        paintAnalyser (g);
        const auto& children = section.getChildren();
        for (int i = children.indexOf (&section.rtaGraph) + 1; i < children.size(); ++i)
            paintChild (g, *children.getUnchecked (i));
    }

    // JUCE draws in batches: a custom shader's activation is the point at
    // which everything painted so far has been sent, so the copy is made
    // there. The shader itself draws one transparent pixel.
    void copyUnder (juce::Graphics& g)
    {
        // Made on first use and kept, so the shader object is not created again for each frame.
        if (copier == nullptr)
            copier = std::make_unique<juce::OpenGLGraphicsContextCustomShader> ("void main() { gl_FragColor = vec4 (0.0); }");
        // Taken by value, so the copy works from this frame's data whatever happens to the member
        // afterwards.
        const auto target = frame;
        const auto clip = g.getClipBounds().getIntersection (keptArea());
        if (clip.isEmpty())
            return;
        // The callback is set for this one fill and removed after it, so it cannot run later with
        // an old target or clip.
        copier->onShaderActivated = [this, target, clip] (juce::OpenGLShaderProgram&) { copyInto (target, clip); };
        copier->fillRect (g.getInternalContext(), clip.withSize (1, 1));
        copier->onShaderActivated = nullptr;
    }

    void copyInto (const KeptLayerFrame& target, juce::Rectangle<int> clip)
    {
        // JUCE is in the middle of drawing when this runs, so the framebuffer bindings and the
        // scissor state are noted here and put back at the end. Otherwise its next batch could
        // land in the wrong image or lose its clipping.
        GLint read = 0, draw = 0;
        glGetIntegerv (GL_READ_FRAMEBUFFER_BINDING, &read);
        glGetIntegerv (GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        const auto scissor = glIsEnabled (GL_SCISSOR_TEST);
        // A scissor box also limits a blit, so one left on by the renderer could cut pieces out of
        // the copy.
        glDisable (GL_SCISSOR_TEST);
        glBindFramebuffer (GL_READ_FRAMEBUFFER, juce::OpenGLImageType::getFrameBufferFrom (under)->getFrameBufferID());
        glBindFramebuffer (GL_DRAW_FRAMEBUFFER, target.frameBuffer);

        // Rows count from the bottom in both images.
        const auto ox = (int) target.sectionOrigin.x, oy = (int) target.sectionOrigin.y;
        // Clip in the layer's pixels, rounded outwards: at scale 1.5 an edge at 33 is 49.5, and a
        // left or top edge becomes 49, a right or bottom edge 50.
        const auto bounds = (clip.toFloat() * layerScale).getSmallestIntegerContainer();
        for (const auto& r : target.area)
        {
            // Adding the origin turns layer pixels into frame pixels. The result is cut to the
            // areas listed for this frame, so the copy leaves the rest of the framebuffer
            // untouched.
            const auto part = r.getIntersection (bounds + juce::Point<int> (ox, oy));
            if (part.isEmpty())
                continue;
            const auto src = part - juce::Point<int> (ox, oy);
            // With a layer 600 high, source rows 100 to 150 from the top are read as 450 to 500
            // from the bottom. With the section 40 lower in a frame 800 high, they go to rows 140
            // to 190, written as 610 to 660. Both rectangles have the same size, so nothing is
            // scaled.
            glBlitFramebuffer (src.getX(), under.getHeight() - src.getBottom(), src.getRight(), under.getHeight() - src.getY(),
                               part.getX(), target.height - part.getBottom(), part.getRight(), target.height - part.getY(),
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }

        glBindFramebuffer (GL_READ_FRAMEBUFFER, (GLuint) read);
        glBindFramebuffer (GL_DRAW_FRAMEBUFFER, (GLuint) draw);
        if (scissor)
            glEnable (GL_SCISSOR_TEST);
    }

    void paintAnalyser (juce::Graphics& g)
    {
        // Steps through the graph's position and clip without painting the graph, whose grid and
        // labels are already in the copy. The result is the curve where its parent would have put
        // it.
        auto& graph = section.rtaGraph;
        auto& curve = section.rtaCurve;
        if (! graph.isVisible() || ! curve.isVisible())
            return;
        juce::Graphics::ScopedSaveState saved (g);
        if (! g.reduceClipRegion (graph.getBounds()))
            return;
        g.setOrigin (graph.getPosition());
        if (! g.reduceClipRegion (curve.getBounds()))
            return;
        g.setOrigin (curve.getPosition());
        curve.paintEntireComponent (g, false);
    }

    // As the section would paint one child of its own.
    static void paintChild (juce::Graphics& g, juce::Component& child)
    {
        if (! child.isVisible())
            return;
        // The saved state is restored at the end of the call, so one child's transform, clip and
        // origin do not reach the next.
        juce::Graphics::ScopedSaveState saved (g);
        // The transform comes before the clip and the origin because a component's bounds and
        // position are given in untransformed coordinates.
        if (child.isTransformed())
            g.addTransform (child.getTransform());
        if (! g.reduceClipRegion (child.getBounds()))
            return;
        g.setOrigin (child.getPosition());
        // A child's own cached image has to be honoured, as JUCE does; the response graph, for
        // one, is painted through its RepaintMarker.
        if (auto* cached = child.getCachedComponentImage())
            cached->paint (g);
        else
            child.paintEntireComponent (g, false);
    }

    // Opaque, because the copy replaces the frame's pixels and does not blend with them.
    static inline const juce::Colour editorBackground { 42, 42, 42 };

    GraphSection& section;
    // In the section's own units, not pixels, so it can be collected before the scale of the next
    // frame is known.
    juce::RectangleList<int> stale;
    // Set by a RepaintMarker just before the same repaint reaches the section, and cleared by the
    // invalidate that recognises it.
    std::optional<juce::Rectangle<int>> passingOver;
    juce::Image under;
    // The scale the image was painted at; prepare and paint both compare against it.
    float layerScale = 0.0f;
    // A frameBuffer of 0 means that nothing is prepared.
    KeptLayerFrame frame;
    std::unique_ptr<juce::OpenGLGraphicsContextCustomShader> copier;
    bool analyserLeftOut = false;
    int refreshes = 0, copies = 0;
};

/** Marks the repaints of the analyser, and of the response graph over it,
    so that the section's layer cache leaves its kept layer as it is for
    them; leaves the analyser out while the cache paints its layer. */
struct GraphSection::RepaintMarker : juce::CachedComponentImage
{
    RepaintMarker (GraphSection& s, juce::Component& c) : section (s), component (c) {}

    bool invalidateAll() override { return invalidate (component.getLocalBounds()); }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        // The area as it reaches the section: clipped by every parent on
        // the way, and only while it reaches it at all.
        auto inParent = area;
        // Follows the path JUCE takes with the repaint, so that the result equals the area the
        // section is about to be given. For example, y 10 in a curve at y 24 of a graph at y 30
        // arrives as y 64. Positions alone are added, so the match relies on there being no
        // transform on the way.
        for (auto* c = &component; c != &section; c = c->getParentComponent())
        {
            auto* parent = c->getParentComponent();
            // A repaint that stops here never reaches the section. Leaving a mark for it could
            // make a later, unrelated repaint of the same area pass unnoticed.
            if (parent == nullptr || ! parent->isVisible())
                return true;
            inParent = (inParent + c->getPosition()).getIntersection (parent->getLocalBounds());
            if (inParent.isEmpty())
                return true;
        }
        if (section.layerCache != nullptr)
            section.layerCache->passingOver = inParent;
        return true;
    }

    void paint (juce::Graphics& g) override
    {
        // Left out only when this marker belongs to the analyser and the cache is painting its
        // layer. At other times, such as a normal paint of the section, the component is painted
        // in full.
        if (&component != &section.rtaCurve || section.layerCache == nullptr || ! section.layerCache->analyserLeftOut)
            component.paintEntireComponent (g, false);
    }

    // The marker keeps no image, so there is nothing to give back.
    void releaseResources() override {}

    GraphSection& section;
    juce::Component& component;
};

// The order of the steps matters. The panel's widgets are made before the graphs and so start
// behind them, the analyser's graph is added before the response graph, and the caches are
// attached last, when the components they watch are in place.
GraphSection::GraphSection (Engine::CorrectionContext& correctionContext, Common::State::UpdateQueue& editorQueue,
                            Pim::Timer& editorTimer)
    : context (correctionContext), queue (editorQueue), controller (&editorQueue, correctionContext.getRootNode())
{
    builder = context.createPanelBuilder (this, "GraphSection.xml");
    if (builder != nullptr)
        builder->build();

    // The root is watched next to the point nodes that addPointDragger adds, so one function can
    // react to a change in any of them.
    curveController.addNode (context.getRootNode());
    bindRtaButton();

    createGraphs();
    // The play layer goes in before the response curves and the edit layer after them, which sets
    // the order in which they are added to the graph.
    responseGraph.addLayer (&playLayer);
    createCurves();
    responseGraph.addLayer (&editLayer);

    setResponseCurve (playTargetCurve, targetColour, 1.5f);
    playLayer.addElement (&playTargetCurve);
    curveController.addUpdateFunction ({ Keys::PointFreq, Keys::PointGain, Keys::VirtualMonitoringResponse },
                                       [this] { updatePlayTargetCurve(); });
    controller.addUpdateFunction ({ Keys::CurveEnabledTarget },
                                  [this] { playTargetCurve.setVisible ((bool) context.getRootNode().getProperty (Keys::CurveEnabledTarget)); });

    setResponseCurve (editTargetCurve, targetColour, 2.5f);
    editLayer.addElement (&editTargetCurve);

    createRangeElements();
    createPointHandling();

    // The false leaves out nested children, so a click on empty graph space clears the selection
    // while a press on a handle is not reported here.
    for (juce::Component* c : { (juce::Component*) &rtaGraph, (juce::Component*) &responseGraph,
                                (juce::Component*) &editLayer, (juce::Component*) &playLayer })
        c->addMouseListener (this, false);

    addAndMakeVisible (responseGraph);

    viewAnimator.duration = 0.25;
    viewAnimator.easingFunction = ValueAnimator::easeInOutCubic;
    // The two layers share one value: at 0.25 the play layer has a quarter of its strength and the
    // edit layer three quarters.
    viewAnimator.valueFunction = [this] (double v) {
        playLayer.setAlpha ((float) v);
        editLayer.setAlpha ((float) (1.0 - v));
    };
    viewAnimator.timer.attachTo (editorTimer);

    // PanelPlay selects the play view; any other panel id selects the edit view.
    controller.addUpdateFunction ({ Keys::ViewedMainPanelId },
                                  [this] { switchView (context.getRootNode().getProperty (Keys::ViewedMainPanelId).toString() == PanelPlay.toString()); });
    controller.addUpdateFunction ({ Keys::SelectedCustomPoint }, [this] { updateSelectedPoint(); });
    controller.addUpdateFunction ({ Keys::RTAEnabled },
                                  [this] { rtaCurve.setVisible ((bool) context.getRootNode().getProperty (Keys::RTAEnabled)); });

    if (auto* source = getSpectrumSource())
        source->addListener (this, false, true);

    // The panel sized the section before the graphs existed.
    resized();

    // The component takes ownership of its cached image, so layerCache is only a second pointer
    // for the section's own calls.
    layerCache = new LayerCache (*this);
    setCachedComponentImage (layerCache);
    rtaCurve.setCachedComponentImage (new RepaintMarker (*this, rtaCurve));
    responseGraph.setCachedComponentImage (new RepaintMarker (*this, responseGraph));
}

GraphSection::~GraphSection()
{
    // The markers go first because they write through layerCache, and removing a cached image
    // causes a repaint. The pointer is cleared once the section's cache is deleted, so the
    // removals further down find null and not a dead object.
    rtaCurve.setCachedComponentImage (nullptr);
    responseGraph.setCachedComponentImage (nullptr);
    setCachedComponentImage (nullptr);
    layerCache = nullptr;
    if (auto* source = getSpectrumSource())
        source->removeListener (this);
    if (tooltip != nullptr)
        editLayer.removeElement (tooltip.get());
    tooltip.reset();
    // Nothing may keep a pointer to a handle once it is gone.
    for (auto& dragger : pointDraggers)
        editLayer.removeElement (dragger.get());
}

// Null without a processor or without its analyser engine; the constructor and destructor then
// skip the listener.
Engine::FFTSource* GraphSection::getSpectrumSource() const
{
    if (auto* processor = context.getProcessor())
        if (auto* rta = processor->getRtaEngine())
            return &rta->getFFTSource();
    return nullptr;
}

void GraphSection::bindRtaButton()
{
    if (builder == nullptr)
        return;
    auto* button = dynamic_cast<Pim::LambdaButton*> (builder->getComponent ("RTAButton"));
    if (button == nullptr)
        return;
    rtaButton = button;
    // The panel was built before the graphs, so without this they would cover the button and take
    // its clicks.
    button->setAlwaysOnTop (true);
    controller.bindToggleButton (button, Keys::RTAEnabled);
}

void GraphSection::createGraphs()
{
    const auto lightFont = context.getLightFont().withHeight (14.0f);

    rtaGraph.setRanges ({ 1, 0, 20.0, 20000.0, 6.0, -78.0 });
    rtaGraph.setPlotBounds (plotBounds);
    addAndMakeVisible (rtaGraph);
    // The fades are given as fractions of the plot: 16 of 964 pixels is about 0.017 across, and 16
    // of 264 about 0.061 down.
    rtaGraph.addGridLines (0.8f, gridColour, gridColour.withAlpha (0.0f), (float) fadePixels / (float) plotBounds.getWidth(),
                           (float) fadePixels / (float) plotBounds.getHeight());

    // The value is captured by value because the layout runs again on each resize. valueToY counts
    // from the top of the plot, so the plot's own y is added, and 9 is taken off to centre the
    // 18-high box on the line. In a graph 1100 wide the label spans 1030 to 1090.
    for (const float v : { 0.0f, -18.0f, -36.0f, -54.0f, -72.0f })
        rtaGraph.addElement (makeLabel (Common::State::formatDecibels (v, 0, -144.0f, false, true), rtaLabelColour, lightFont,
                                        [v] (Graph* g, GraphLambdaElement* e) {
                                            const auto plot = g->getPlotBounds();
                                            e->setBounds (g->getWidth() - 70, nearest (g->valueToY (v) + plot.getY()) - 9, 60, 18);
                                        }));

    rtaCurve.setColour (rtaLineColour);
    rtaCurve.setThickness (0.5f);
    rtaCurve.setHighlightEnabled (true);
    // The threshold is the floor of the graph's range, so the fill reaches from the level down to
    // the bottom of the plot.
    rtaCurve.setHighlightThreshold (-78.0f);
    rtaCurve.setHighlightColour (rtaFillColour);
    rtaCurve.setVerticalFade (fadePixels, 0);
    rtaCurve.setHorizontalFade (fadePixels, fadePixels);
    rtaCurve.setXRange (18.0f, 21000.0f);
    rtaCurve.setYRange (-78.0f, 6.0f);
    // Added after the labels on purpose: analyserOnTopOfItsGraph demands that this curve is the
    // last child, and anything added later would switch the kept layer off.
    rtaGraph.addElement (&rtaCurve);

    responseGraph.setRanges ({ 1, 0, 20.0, 20000.0, 14.0, -14.0 });
    responseGraph.setPlotBounds (plotBounds);

    // Taking off 30 centres the 60-wide box on the frequency. The row starts 16 below the plot, at
    // y 304.
    for (const double f : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
        responseGraph.addElement (makeLabel (Common::State::formatFrequency (f, 0), responseLabelColour, lightFont,
                                             [f] (Graph* g, GraphLambdaElement* e) {
                                                 const auto plot = g->getPlotBounds();
                                                 e->setBounds (nearest (plot.getX() + g->valueToX (f)) - 30, plot.getBottom() + 16, 60, 18);
                                             }));

    // These labels stand to the left of the plot, from x 17 to 77, which leaves 15 pixels before
    // it begins at 92.
    for (const float v : { 12.0f, 6.0f, 0.0f, -6.0f, -12.0f })
        responseGraph.addElement (makeLabel (Common::State::formatDecibels (v, 0, -144.0f, true, true), responseLabelColour, lightFont,
                                             [v] (Graph* g, GraphLambdaElement* e) {
                                                 const auto plot = g->getPlotBounds();
                                                 e->setBounds (plot.getX() - 75, nearest (g->valueToY (v) + plot.getY()) - 9, 60, 18);
                                             }));
}

void GraphSection::createCurves()
{
    setResponseCurve (beforeCurveL, beforeLeftColour, 1.0f);
    setResponseCurve (beforeCurveR, beforeRightColour, 1.0f);
    setResponseCurve (afterCurveL, afterLeftColour, 1.25f);
    setResponseCurve (afterCurveR, afterRightColour, 1.25f);

    // The key is copied into the update function, since the reference passed in need not last that
    // long. The curve is held by reference, which works because the curves are members of the
    // section.
    const auto bindVisibility = [this] (GraphOpenGLCurve& curve, const juce::Identifier& key) {
        controller.addUpdateFunction ({ key }, [this, &curve, key] { curve.setVisible ((bool) context.getRootNode().getProperty (key)); });
    };

    responseGraph.addElement (&beforeCurveL);
    responseGraph.addElement (&beforeCurveR);
    // Two keys share one function, because new smoothing needs the curve data made again just as a
    // new measurement does.
    controller.addUpdateFunction ({ Keys::MeasurementFFT, Keys::CurveSmoothing }, [this] { updateBeforeCurves(); });
    bindVisibility (beforeCurveL, Keys::CurveEnabledBeforeL);
    bindVisibility (beforeCurveR, Keys::CurveEnabledBeforeR);

    responseGraph.addElement (&afterCurveL);
    responseGraph.addElement (&afterCurveR);
    controller.addUpdateFunction ({ Keys::AfterFFT, Keys::CurveSmoothing }, [this] { updateAfterCurves(); });
    bindVisibility (afterCurveL, Keys::CurveEnabledAfterL);
    bindVisibility (afterCurveR, Keys::CurveEnabledAfterR);
}

//==============================================================================
void GraphSection::updateBeforeCurves()
{
    const auto& root = context.getRootNode();
    const auto value = root.getProperty (Keys::MeasurementFFT);
    const auto smoothing = (float) root.getProperty (Keys::CurveSmoothing);
    // The channel index chooses the side: 0 is left and 1 is right. New data functions replace the
    // old ones for both sides together.
    beforeCurveL.setDataFunction (Curves::makeBeforeCurveData (value, 0, smoothing));
    beforeCurveR.setDataFunction (Curves::makeBeforeCurveData (value, 1, smoothing));
}

void GraphSection::updateAfterCurves()
{
    const auto& root = context.getRootNode();
    const auto value = root.getProperty (Keys::AfterFFT);
    const auto smoothing = (float) root.getProperty (Keys::CurveSmoothing);
    afterCurveL.setDataFunction (Curves::makeAfterCurveData (value, 0, smoothing));
    afterCurveR.setDataFunction (Curves::makeAfterCurveData (value, 1, smoothing));
}

void GraphSection::updatePlayTargetCurve()
{
    const auto* processor = context.getProcessor();
    // Without a processor the curve is computed for 44100 Hz, so it can still be drawn.
    const auto rate = processor != nullptr ? processor->getPreparedSampleRate() : 44100.0;
    playTargetCurve.setDataFunction (Curves::makePlayTargetCurveData (context.getRootNode(), rate));
}

void GraphSection::updateEditTargetCurve()
{
    editTargetCurve.setDataFunction (Curves::makeEditTargetCurveData (context.getRootNode()));
}

void GraphSection::spectrumReady (Engine::FFTSource& source, int32_t, const float* levels)
{
    const auto settings = source.getSettings();
    const auto points = (int) settings.numPoints;

    // The analyser draws nothing above its loudest level (a column shows the
    // peak of its bins, the fill runs down to the floor): between frames only
    // what lies below the higher of the two loudest levels, with the line's
    // width and anti-aliasing above it, changes.
    auto loudest = -std::numeric_limits<float>::infinity();
    // A missing array, no points or a NaN makes the peak unknown. The top then stays 0 and the
    // whole curve is repainted. The loop ends at the first NaN, since max could otherwise hide it.
    bool known = levels != nullptr && points > 0;
    for (int i = 0; known && i < points; ++i)
    {
        known = ! std::isnan (levels[i]);
        loudest = std::max (loudest, levels[i]);
    }
    auto top = 0.0f;
    // valueToY counts from the top of the plot, so the difference between the plot's and the
    // curve's y turns it into the curve's own coordinates. The clamp keeps a level beyond the
    // range inside the component.
    if (known && rtaCurve.getHeight() > 0 && std::isfinite (loudest))
        top = std::clamp ((float) rtaGraph.valueToY (loudest) + (float) (rtaGraph.getPlotBounds().getY() - rtaCurve.getY()), 0.0f,
                          (float) rtaCurve.getHeight());
    else if (known && loudest == -std::numeric_limits<float>::infinity())
        top = (float) rtaCurve.getHeight();
    constexpr float lineReach = 4.0f;
    // If the last peak was at y 30 and the new one is at 50, repainting starts at 26, so the
    // taller old shape is erased as well. Using the new peak alone would leave its upper part
    // standing.
    const auto from = juce::jlimit (0, rtaCurve.getHeight(), (int) std::floor (std::min (top, analyserTop) - lineReach));
    // Stored after use: the line above needs the previous frame's value.
    analyserTop = top;
    rtaCurve.setDataFunction (Curves::makeRtaCurveData (levels, points, settings.sampleRate), rtaCurve.getLocalBounds().withTop (from));
}

void GraphSection::releaseCurveTextures()
{
    // The curves and the kept layer are released together; the layer's image is made again at the
    // next prepare that can use it.
    for (auto* curve : { &rtaCurve, &playTargetCurve, &beforeCurveL, &beforeCurveR, &afterCurveL, &afterCurveR, &editTargetCurve })
        curve->releaseTextures();
    if (layerCache != nullptr)
        layerCache->releaseResources();
}

void GraphSection::prepareKeptLayer (const KeptLayerFrame& frame)
{
    if (layerCache != nullptr)
        layerCache->prepare (frame);
}

juce::Rectangle<int> GraphSection::getAreaCoveredByKeptLayer() const
{
    // Empty unless a frame is prepared. It has to be asked between prepareKeptLayer and the
    // section's paint, because that paint clears the frame.
    return layerCache != nullptr && layerCache->frame.frameBuffer != 0 ? layerCache->keptArea() : juce::Rectangle<int>();
}

GraphSection::KeptLayerCounts GraphSection::getKeptLayerCounts() const noexcept
{
    return layerCache != nullptr ? KeptLayerCounts { layerCache->refreshes, layerCache->copies } : KeptLayerCounts {};
}

//==============================================================================
void GraphSection::resized()
{
    const auto area = juce::Rectangle<int> (0, graphTop, getWidth(), std::max (0, getHeight() - graphTop));
    for (auto* graph : { &rtaGraph, &responseGraph })
    {
        graph->setBounds (area);
        // Elements are placed only on a graph with a size, and the labels
        // on the right follow its width: place them all again.
        graph->setPlotBounds (graph->getPlotBounds());
    }
}

void GraphSection::mouseDown (const juce::MouseEvent&)
{
    // -1 stands for no point: updateSelectedPoint then unmarks the handles and removes the
    // tooltip.
    context.getRootNode().setProperty (Keys::SelectedCustomPoint, -1);
}

void GraphSection::switchView (bool isPlay)
{
    // The fade starts where the layers stand (the other view at rest, or a
    // fade cut short), so a switch never flashes the new view at full
    // strength before it fades in.
    auto& a = viewAnimator;
    a.timer.stop();
    // The play layer's opacity tells where the fade stands. If a switch to play is cut short at
    // 0.3, the way back runs from 0.3 to 0. A hidden play layer counts as 0, whatever opacity it
    // was left with.
    const double current = playLayer.isVisible() ? (double) playLayer.getAlpha() : 0.0;
    a.start = a.value = current;
    a.end = isPlay ? 1.0 : 0.0;
    a.progress = 0.0;
    // Applied before the layers are made visible, so both appear at the starting opacity.
    if (a.valueFunction)
        a.valueFunction (a.value);
    playLayer.setVisible (true);
    editLayer.setVisible (true);
    // Both layers have to show during the fade; at its end the one faded out is hidden, so it
    // neither paints nor takes clicks.
    a.finishedFunction = [this, isPlay] {
        playLayer.setVisible (isPlay);
        editLayer.setVisible (! isPlay);
    };
    a.timer.start();
}

//==============================================================================
void GraphSection::createRangeElements()
{
    for (auto* shade : { &lowRangeShade, &highRangeShade })
        shade->setPaintFunction ([] (juce::Graphics& g, GraphLambdaElement*) { g.fillAll (rangeShadeColour); });

    lowRangeDragger.setRightSide (false);
    highRangeDragger.setRightSide (true);

    // The shades are one-pixel strips stretched by a transform, so a moving
    // range changes a transform, never a layout.
    lowRangeFunction.setKeys ({ Keys::LowRange });
    lowRangeFunction.setCallback ([this] {
        const auto x = (float) context.getRootNode().getProperty (Keys::LowRange);
        // The strip is placed at x 0 because a scale works from the origin, and is moved to the
        // plot afterwards. If valueToX gives 100, the width is 99.5 and the shade covers 92 to
        // 191.5. The lower limit of 0.01 keeps the transform invertible when the range starts at
        // the plot's edge.
        lowRangeShade.setLayoutFunction ([x] (Graph* g, GraphLambdaElement* e) {
            const auto plot = g->getPlotBounds();
            e->setBounds (0, plot.getY(), 1, plot.getHeight());
            const auto w = (float) g->valueToX (x) - 0.5f;
            e->setTransform (juce::AffineTransform::scale (std::max (0.01f, w), 1.0f).translated ((float) plot.getX(), 0.0f));
        });
        lowRangeDragger.setValue (x);
    });
    lowRangeFunction.attachTo (&controller, true);
    lowRangeDragger.setCallback ([this] (float v) {
        // The value is written first because the function reads it back from the root node.
        // Invoking it here moves the shade and the handle within the same drag step.
        context.getRootNode().setProperty (Keys::LowRange, v);
        lowRangeFunction.invokeNow();
    });

    highRangeFunction.setKeys ({ Keys::HighRange });
    highRangeFunction.setCallback ([this] {
        const auto x = (float) context.getRootNode().getProperty (Keys::HighRange);
        // The mirror of the low side: with valueToX at 900 the shade starts at 92 + 900.5 = 992.5
        // and is 63.5 wide, ending at 1056, the right edge of the plot.
        highRangeShade.setLayoutFunction ([x] (Graph* g, GraphLambdaElement* e) {
            const auto plot = g->getPlotBounds();
            e->setBounds (0, plot.getY(), 1, plot.getHeight());
            const auto p = (float) g->valueToX (x) + 0.5f;
            e->setTransform (juce::AffineTransform::scale (std::max (0.01f, (float) plot.getWidth() - p), 1.0f)
                                 .translated ((float) plot.getX() + p, 0.0f));
        });
        highRangeDragger.setValue (x);
    });
    highRangeFunction.attachTo (&controller, true);
    highRangeDragger.setCallback ([this] (float v) {
        context.getRootNode().setProperty (Keys::HighRange, v);
        highRangeFunction.invokeNow();
    });

    editLayer.addElement (&lowRangeShade);
    editLayer.addElement (&highRangeShade);
    editLayer.addElement (&lowRangeDragger);
    editLayer.addElement (&highRangeDragger);
}

void GraphSection::createPointHandling()
{
    curveController.addUpdateFunction ({ Keys::PointFreq, Keys::PointGain }, [this] { updateEditTargetCurve(); });
    controller.setChildAddedCallback ([this] (Common::State::Node& parent, int index) { addPointDragger (parent, index); });
    controller.setChildRemovedCallback ([this] (Common::State::Node& parent, Common::State::Node& child, int index) {
        removePointDragger (parent, child, index);
    });
    // Runs after the callbacks are set, so points that already exist get their handles by the same
    // path as those added later.
    controller.replayChildrenAdded();
}

void GraphSection::addPointDragger (Common::State::Node& parent, int index)
{
    auto point = parent.getChild (index);
    auto dragger = std::make_unique<GraphDragger>();
    auto pointController = std::make_unique<Common::State::ValueTreeController> (&queue, point);

    auto* handle = dragger.get();
    // This function holds the bare handle pointer, so the controller has to be destroyed before
    // the handle; removePointDragger keeps that order.
    pointController->addUpdateFunction ({ Keys::PointFreq, Keys::PointGain }, [handle, point] {
        handle->setPosition ((float) point.getProperty (Keys::PointFreq), (float) point.getProperty (Keys::PointGain));
    });
    // Dragging a handle also selects its point. The index is asked for at that moment, since
    // removing another point can shift it.
    handle->setCallback ([this, point] (float frequency, float gain) mutable {
        point.setProperty (Keys::PointFreq, frequency);
        point.setProperty (Keys::PointGain, gain);
        context.getRootNode().setProperty (Keys::SelectedCustomPoint, point.getIndexInParent());
    });

    editLayer.addElement (handle); // below the tooltip, which is always on top
    // The two vectors grow and shrink in step, so one index finds a handle and its controller.
    // Handles are appended, which matches the child order when points are added at the end.
    pointDraggers.push_back (std::move (dragger));
    pointControllers.push_back (std::move (pointController));

    curveController.addNode (point);
    // The target curves depend on the set of points as well as on their values, so they are made
    // again at once.
    curveController.invokeAll();
}

void GraphSection::removePointDragger (Common::State::Node&, Common::State::Node& child, int index)
{
    if (index < 0 || index >= (int) pointDraggers.size())
        return;
    // The layer lets go of the handle first, then the controller that points to it is erased, and
    // only then the handle itself.
    editLayer.removeElement (pointDraggers[(size_t) index].get());
    pointControllers.erase (pointControllers.begin() + index);
    pointDraggers.erase (pointDraggers.begin() + index);
    // Once the node is no longer watched, the curves are made again without the removed point.
    curveController.removeNode (child);
    curveController.invokeAll();
}

void GraphSection::updateSelectedPoint()
{
    auto& root = context.getRootNode();
    const int selected = (int) root.getProperty (Keys::SelectedCustomPoint);
    for (size_t i = 0; i < pointDraggers.size(); ++i)
        pointDraggers[i]->setSelected ((int) i == selected);

    // The layer holds a plain pointer, so the old tooltip leaves it before being destroyed.
    if (tooltip != nullptr)
        editLayer.removeElement (tooltip.get());
    tooltip.reset();

    // Covers -1 and an index left over from a removed point: with three points, a selection of 3
    // shows no tooltip.
    if (selected < 0 || selected >= root.getNumChildren())
        return;
    // A new tooltip is made for each selection, because it is bound to the node of one point.
    tooltip = std::make_unique<GraphTooltip> (context, &queue, root.getChild (selected), Keys::PointFreq, Keys::PointGain);
    editLayer.addElement (tooltip.get());
    tooltip->setAlwaysOnTop (true);
}

} // namespace Zo::Products::Qel3::Correction::Components
