/*
 * Builds the complete response graph picture from made-up data, renders it through OpenGL and
 * saves it as a PNG, then samples pixels to check that the curves and the grid are there. Two
 * graphs of equal size and plot are stacked: the first holds the grid and the live spectrum with
 * its own dB scale, the second the labels, the response curves and an edit layer. The edit layer
 * carries the target curve, the shaded low range, the markers, the point handles and one bubble.
 * Gains are set on the state nodes first, because the handles and the bubble take their values
 * from them. Rendering comes before the curves' textures are released, and the elements are
 * detached last.
 */
#include "common/gui/graph/Graph.h"
#include "common/gui/graph/GraphLambdaElement.h"
#include "common/gui/graph/GraphLayer.h"
#include "common/gui/graph/GraphOpenGLCurve.h"
#include "common/state/CorrectionIds.h"
#include "common/state/ProductContext.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "correction/editor/graph/GraphDragger.h"
#include "correction/editor/graph/GraphHorizontalDragger.h"
#include "correction/editor/graph/GraphTooltip.h"
#include "correction/editor/graph/ResponseCurves.h"
#include "correction/engine/CorrectionContext.h"
#include "tests/common/gui/OpenGLTestWindow.h"
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Zo::Products::Qel3;
using namespace Common::Components;
using namespace Correction::Components;
namespace Keys = Common::State::CorrectionIds;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

const juce::Colour gridColour (68, 68, 68), labelColour (179, 179, 179), rtaLabelColour (100, 100, 100);

// A room response: a low-frequency hump, a dip and a gentle roll-off with
// some ripple, around `level`; stride 2 gives the packed layout.
juce::var measuredSpectrum (float tilt, int stride, float level)
{
    const int bins = 8192;
    // With stride 2 the values go to the even samples, and clear() leaves the odd ones at zero.
    juce::AudioBuffer<float> audio (1, bins * stride);
    audio.clear();
    for (int k = 0; k < bins; ++k)
    {
        // The bins divide 0 to 24000 Hz evenly, about 2.93 Hz apart. Bin 0 is raised to 1 Hz
        // because the logarithms below have no finite value at 0.
        const auto f = std::max (1.0, k * 24000.0 / bins);
        const auto octave = std::log2 (f / 1000.0);
        // The hump adds 6 dB at 60 Hz and the dip takes 5 dB at 180 Hz. The roll-off starts above
        // 1000 Hz: with a tilt of 0.5 it reaches -1 dB at 4000 Hz, two octaves up.
        const auto db = 6.0 * std::exp (-std::pow (std::log2 (f / 60.0), 2.0)) - 5.0 * std::exp (-std::pow (std::log2 (f / 180.0) * 3.0, 2.0))
                        - tilt * std::max (0.0, octave) + 1.5 * std::sin (k * 0.37);
        audio.setSample (0, k * stride, level * (float) std::pow (10.0, db / 20.0));
    }
    // The samples are moved, not copied, and the var shares ownership of the new object. The rate
    // of 48000 is twice the top frequency used for the bins.
    return juce::var (new Common::State::RefCountedAudioBuffer (std::move (audio), 48000.0));
}

// Makes a text element that draws itself in a 60 by 18 box and asks `place` where that box goes in
// the graph. The callers return rectangles of this same size, since a smaller one would clip the
// text. The returned pointer is handed on to the graph, which then owns the label.
std::unique_ptr<GraphLambdaElement> label (const juce::Font& font, juce::String text, juce::Colour colour,
                                           std::function<juce::Rectangle<int> (Graph*)> place)
{
    // Everything is captured by value because the lambdas run later, after the arguments are gone.
    auto element = std::make_unique<GraphLambdaElement> (
        [=] (juce::Graphics& g, GraphLambdaElement*) {
            g.setFont (font);
            g.setColour (colour);
            g.drawText (text, juce::Rectangle<int> (0, 0, 60, 18), juce::Justification::centred, true);
        },
        [place] (Graph* g, GraphLambdaElement* e) { e->setBounds (place (g)); });
    element->setBufferedToImage (true);
    return element;
}
} // namespace

// The response graph as the plug-in's edit view shows it, written to
// "ResponseGraph.png" in the working folder for a person to look at.
TEST (GraphPicture, ResponseGraphWithGridCurvesAndHandles)
{
    auto descriptor = Correction::Engine::makeCorrectionContextDescriptor();
    const auto fonts = Zo::Testing::getTestHome().getChildFile ("picture-pack/Fonts/Roboto");
    fonts.createDirectory();
    for (auto face : { "Regular", "Bold", "Light", "Italic" })
        juce::File ("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-" + juce::String (face) + ".ttf")
            .copyFileTo (fonts.getChildFile ("Roboto-" + juce::String (face) + ".ttf"));
    // Two levels up from "picture-pack/Fonts/Roboto" is "picture-pack", the root that the context
    // expects.
    descriptor.resourcePath = fonts.getParentDirectory().getParentDirectory();
    Common::ProductContext context (descriptor);
    auto& root = context.getRootNode();
    root.getChild (2).setProperty (Keys::PointGain, 4.0f);
    root.getChild (4).setProperty (Keys::PointGain, -3.0f);

    Zo::Testing::OpenGLTestWindow window (1140, 333);
    Graph rtaGraph, responseGraph;
    for (auto* g : { &rtaGraph, &responseGraph })
    {
        g->setBounds (0, 0, 1140, 333);
        window.addHidden (*g);
    }
    const auto light = context.getLightFont().withHeight (14.0f);
    // Rounds to the nearest pixel where a plain cast would cut off the fraction and shift some
    // labels by a pixel.
    const auto nearest = [] (double v) { return (int) std::nearbyint (v); };

    rtaGraph.setRanges ({ 1, 0, 20.0, 20000.0, 6.0, -78.0 });
    rtaGraph.setPlotBounds ({ 92, 24, 964, 264 });
    // The last two arguments are 16 px as fractions of the plot's width and height, so the fade is
    // equally wide on both axes. They have to change with the plot bounds.
    rtaGraph.addGridLines (0.8f, gridColour, gridColour.withAlpha (0.0f), 16.0f / 964.0f, 16.0f / 264.0f);
    // Subtracting 9, half the label height, centres each text on its grid value. The box starts at
    // 1140 - 70 = 1070, 14 px right of the plot's edge at 1056.
    for (const int v : { 0, -18, -36, -54, -72 })
        rtaGraph.addElement (label (light, juce::String (v) + " dB", rtaLabelColour, [=] (Graph* g) {
            return juce::Rectangle<int> (g->getWidth() - 70, nearest (g->valueToY (v) + g->getPlotBounds().getY()) - 9, 60, 18);
        }));

    GraphOpenGLCurve rta;
    // The curve's own colour is fully transparent, so what shows is the highlight in faint white.
    // Its threshold is the bottom of this graph's dB axis.
    rta.setColour (juce::Colours::white.withAlpha (0.0f));
    rta.setThickness (0.5f);
    rta.setHighlightEnabled (true);
    rta.setHighlightThreshold (-78.0f);
    rta.setHighlightColour (juce::Colours::white.withAlpha (0.15f));
    rta.setVerticalFade (16, 0);
    rta.setHorizontalFade (16, 16);
    rta.setXRange (18.0f, 21000.0f);
    rta.setYRange (-78.0f, 6.0f);
    std::vector<float> spectrum (4096);
    for (size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = -30.0f - 10.0f * std::log2 (1.0f + (float) k / 40.0f) + 3.0f * std::sin ((float) k * 0.7f);
    // The vector is not resized after its pointer is passed on, so the address stays good through
    // the render.
    rta.setDataFunction (makeRtaCurveData (spectrum.data(), 4096, 48000.0));
    rtaGraph.addElement (&rta);

    responseGraph.setRanges ({ 1, 0, 20.0, 20000.0, 14.0, -14.0 });
    responseGraph.setPlotBounds ({ 92, 24, 964, 264 });
    for (const int f : { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 })
        responseGraph.addElement (label (light, f < 1000 ? juce::String (f) + " Hz" : juce::String (f / 1000) + " kHz", labelColour, [=] (Graph* g) {
            const auto p = g->getPlotBounds();
            return juce::Rectangle<int> (nearest (p.getX() + g->valueToX (f)) - 30, p.getBottom() + 16, 60, 18);
        }));
    for (const int v : { 12, 6, 0, -6, -12 })
        responseGraph.addElement (label (light, (v > 0 ? "+" : "") + juce::String (v) + " dB", labelColour, [=] (Graph* g) {
            const auto p = g->getPlotBounds();
            return juce::Rectangle<int> (p.getX() - 75, nearest (g->valueToY (v) + p.getY()) - 9, 60, 18);
        }));

    GraphOpenGLCurve beforeL, beforeR, afterL, afterR, target;
    // One table serves both the set-up and the pixel check at the end, so a curve added here is
    // checked too. The before curves use the packed layout with stride 2, the after curves stride
    // 1.
    const struct
    {
        GraphOpenGLCurve* curve;
        juce::Colour colour;
        float thickness;
        CurveDataFunction data;
    } curves[] = {
        { &beforeL, juce::Colour (84, 145, 82), 1.0f, makeBeforeCurveData (measuredSpectrum (0.5f, 2, 0.01f), 0, 0.1f) },
        { &beforeR, juce::Colour (153, 191, 89), 1.0f, makeBeforeCurveData (measuredSpectrum (1.0f, 2, 0.012f), 0, 0.1f) },
        { &afterL, juce::Colour (225, 110, 56), 1.25f, makeAfterCurveData (measuredSpectrum (0.1f, 1, 0.5f), 0, 0.5f) },
        { &afterR, juce::Colour (230, 165, 67), 1.25f, makeAfterCurveData (measuredSpectrum (0.2f, 1, 0.6f), 0, 0.5f) },
        { &target, labelColour, 2.5f, makeEditTargetCurveData (root) },
    };
    GraphLayer editLayer;
    for (const auto& c : curves)
    {
        c.curve->setColour (c.colour);
        c.curve->setThickness (c.thickness);
        c.curve->setVerticalFade (16, 16);
        c.curve->setXRange (20.0f, 20000.0f);
        c.curve->setYRange (-14.0f, 14.0f);
        c.curve->setDataFunction (c.data);
        if (c.curve == &target)
            editLayer.addElement (c.curve);
        else
            responseGraph.addElement (c.curve);
    }

    GraphLambdaElement lowShade ([] (juce::Graphics& g, GraphLambdaElement*) { g.fillAll (juce::Colours::white.withAlpha (0.04f)); },
                                 [] (Graph* g, GraphLambdaElement* e) {
                                     const auto p = g->getPlotBounds();
                                     // The shade ends half a pixel before 40 Hz, the value of the
                                     // low marker, and is then rounded outwards to whole pixels.
                                     // The two values of 40 have to be changed together.
                                     e->setBounds (juce::Rectangle<float> ((float) p.getX(), (float) p.getY(), (float) g->valueToX (40.0) - 0.5f, (float) p.getHeight()).getSmallestIntegerContainer());
                                 });
    editLayer.addElement (&lowShade);
    GraphHorizontalDragger low, high;
    low.setRightSide (false);
    low.setValue (40.0f);
    high.setValue (16000.0f);
    editLayer.addElement (&low);
    editLayer.addElement (&high);
    // The layer is given plain pointers, so each handle needs a fixed address. Holding them by
    // unique_ptr keeps it when the vector grows.
    std::vector<std::unique_ptr<GraphDragger>> handles;
    for (int i = 0; i < root.getNumChildren(); ++i)
    {
        auto handle = std::make_unique<GraphDragger>();
        handle->setPosition ((float) root.getChild (i).getProperty (Keys::PointFreq), (float) root.getChild (i).getProperty (Keys::PointGain));
        handle->setSelected (i == 2);
        editLayer.addElement (handle.get());
        handles.push_back (std::move (handle));
    }
    // The queue is not processed in this test; the bubble shows the values that the node has when
    // it is created, with a gain of 4 dB.
    Common::State::UpdateQueue queue;
    GraphTooltip tooltip (context, &queue, root.getChild (2), Keys::PointFreq, Keys::PointGain);
    editLayer.addElement (&tooltip);
    responseGraph.addLayer (&editLayer);
    editLayer.setVisible (true);

    const auto image = window.render ({ &rtaGraph, &responseGraph }, juce::Colour (30, 30, 30));
    // Textures belong to the OpenGL context and have to be released while it is current, before
    // the curves are destroyed at the end of the test.
    window.onGL ([&] (juce::OpenGLContext&) {
        for (auto* c : { &rta, &beforeL, &beforeR, &afterL, &afterR, &target })
            c->releaseTextures();
    });

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("ResponseGraph.png");
    // A JUCE file stream opens an existing file at its end, so an old picture would stay in front
    // of the new one.
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // Every curve shows in its own colour somewhere inside the plot.
    for (const auto& c : curves)
    {
        bool found = false;
        // The limits are the plot's edges, 24 + 264 = 288 and 92 + 964 = 1056. The match is exact,
        // so a curve needs at least one fully covered pixel that nothing tints; blended edge
        // pixels do not count.
        for (int y = 24; y < 288 && ! found; ++y)
            for (int x = 92; x < 1056 && ! found; ++x)
                found = image.getPixelAt (x, y) == c.colour;
        EXPECT_TRUE (found) << c.colour.toString();
    }
    // The grid reaches past the plot and fades there.
    const auto at1k = (int) std::floor (92.0 + rtaGraph.valueToX (1000.0));
    // Equal red and green mean a neutral grey, with no coloured curve at this height. Lower down,
    // a red above 45 is clearly brighter than the background's 30 and shows the 1 kHz grid line.
    // At y = 7, 17 px above the plot, the 16 px fade is over and the plain background must remain.
    EXPECT_EQ (image.getPixelAt (at1k, 40).getRed(), image.getPixelAt (at1k, 40).getGreen());
    EXPECT_GT (image.getPixelAt (at1k, 200).getRed(), 45);
    EXPECT_EQ (image.getPixelAt (at1k, 24 - 17), juce::Colour (30, 30, 30));

    // The whole layer leaves the graph first, so the bubble and the handles are then taken from a
    // layer that is no longer shown.
    responseGraph.removeElement (&editLayer);
    editLayer.removeElement (&tooltip);
    for (auto& h : handles)
        editLayer.removeElement (h.get());
}
