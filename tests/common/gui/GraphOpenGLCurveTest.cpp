#include "common/gui/graph/Graph.h"
#include "common/gui/graph/GraphOpenGLCurve.h"
#include "tests/common/gui/OpenGLTestWindow.h"
#include "tests/support/GuiTestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Zo::Products::Qel3::Common::Components;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

constexpr int width = 400, height = 200;

// The graph in an OpenGL window; +10 dB at the top, -10 at the bottom:
// 10 pixels per dB.
class CurveInContext : public ::testing::Test
{
protected:
    void SetUp() override
    {
        graph.setBounds (0, 0, width, height);
        window.addHidden (graph);
        graph.setRanges ({ 1, 0, 20.0, 20000.0, 10.0, -10.0 });
        graph.setPlotBounds (graph.getLocalBounds());
        curve.setXRange (20.0f, 20000.0f);
        curve.setYRange (-10.0f, 10.0f);
        graph.addElement (&curve);
    }

    void TearDown() override
    {
        onGL ([this] (juce::OpenGLContext&) { curve.releaseTextures(); });
    }

    template <typename Job>
    void onGL (Job&& job)
    {
        window.onGL (std::forward<Job> (job));
    }

    juce::Image render() { return window.render ({ &graph }); }

    // A flat curve at a given pixel row: the value there, for every column.
    void flatAt (float row)
    {
        curve.setDataFunction ([this, value = (float) graph.yToValue (row)] (const std::vector<float>& f, std::vector<float>& v) {
            ++dataCalls;
            lastFrequencies = f;
            std::fill (v.begin(), v.begin() + (long) f.size(), value);
        });
    }

    Zo::Testing::OpenGLTestWindow window { width, height };
    Graph graph;
    GraphOpenGLCurve curve;
    int dataCalls = 0;
    std::vector<float> lastFrequencies;
};

int alphaAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha(); }

const char* const juceVertexShader =
    "attribute vec2 position;"
    "attribute vec4 colour;"
    "uniform vec4 screenBounds;"
    "varying vec4 frontColour;"
    "varying vec2 pixelPos;"
    "void main()"
    "{"
    "  frontColour = colour;"
    "  pixelPos = position - screenBounds.xy;"
    "  vec2 scaledPos = pixelPos / screenBounds.zw;"
    "  gl_Position = vec4 (scaledPos.x - 1.0, 1.0 - scaledPos.y, 0, 1.0);"
    "}";
} // namespace

TEST_F (CurveInContext, ShaderCompilesInBothDialects)
{
    // What JUCE puts before a custom shader.
    const juce::String fragment = juce::String ("varying vec4 frontColour; varying vec2 pixelPos;\n#define pixelAlpha frontColour.a\n")
                                  + GraphOpenGLCurve::getFragmentShaderSource();
    onGL ([&] (juce::OpenGLContext& c) {
        juce::OpenGLShaderProgram legacy (c);
        EXPECT_TRUE (legacy.addVertexShader ("#version 110\n" + juce::String (juceVertexShader))) << legacy.getLastError();
        EXPECT_TRUE (legacy.addFragmentShader ("#version 110\n" + fragment)) << legacy.getLastError();
        EXPECT_TRUE (legacy.link()) << legacy.getLastError();

        // On contexts of 3.2 and up JUCE rewrites shaders to GLSL 1.50.
        const auto modernFragment = juce::OpenGLHelpers::translateFragmentShaderToV3 (fragment);
        ASSERT_TRUE (modernFragment.startsWith ("#version 150")) << "this context is older than 3.2";
        juce::OpenGLShaderProgram modern (c);
        EXPECT_TRUE (modern.addVertexShader (juce::OpenGLHelpers::translateVertexShaderToV3 (juceVertexShader))) << modern.getLastError();
        EXPECT_TRUE (modern.addFragmentShader (modernFragment)) << modern.getLastError();
        EXPECT_TRUE (modern.link()) << modern.getLastError();
    });
}

TEST_F (CurveInContext, CoversThePlotBetweenItsRanges)
{
    Graph big;
    big.setSize (1000, 600);
    big.setRanges ({ 1, 0, 20.0, 20000.0, 6.0, -78.0 });
    big.setPlotBounds ({ 100, 50, 800, 420 });
    GraphOpenGLCurve element;
    element.setXRange (20.0f, 20000.0f);
    element.setYRange (-78.0f, 6.0f);
    big.addElement (&element);
    EXPECT_EQ (element.getBounds(), juce::Rectangle<int> (100, 50, 800, 420));

    // The analyser's wider span is cut at the graph's edges, not the plot's.
    element.setXRange (18.0f, 21000.0f);
    EXPECT_EQ (element.getBounds().getX(), 100 - (int) std::floor (800.0 * std::log10 (20.0 / 18.0) / 3.0));
    element.setXRange (1.0f, 1.0e6f);
    EXPECT_EQ (element.getBounds().getX(), 0);
    EXPECT_EQ (element.getBounds().getRight(), big.getWidth());
    big.removeElement (&element);
}

TEST_F (CurveInContext, FlatCurveOfThicknessTwoAndAHalf)
{
    curve.setThickness (2.5f);
    flatAt (100.25f); // row centres 99.5 .. 101.5 lie within 1.25 px, 102.5 at 2.25 px
    const auto image = render();
    ASSERT_EQ (dataCalls, 1);
    ASSERT_EQ ((int) lastFrequencies.size(), width);
    EXPECT_NEAR (lastFrequencies.front(), 20.0f, 1.0e-3f);
    EXPECT_LE (lastFrequencies.back(), 20000.0f);

    for (int x = 0; x < width; ++x)
    {
        SCOPED_TRACE ("column " + juce::String (x));
        for (int y : { 99, 100, 101 })
            ASSERT_EQ (alphaAt (image, x, y), 255) << "row " << y;
        ASSERT_GT (alphaAt (image, x, 98), 0);
        ASSERT_LT (alphaAt (image, x, 98), 255);
        for (int y : { 97, 102, 50, 150 })
            ASSERT_EQ (alphaAt (image, x, y), 0) << "row " << y;
    }
    EXPECT_EQ (image.getPixelAt (200, 100), juce::Colours::white);

    // Drawn only when its data changed.
    render();
    EXPECT_EQ (dataCalls, 1);
}

TEST_F (CurveInContext, HighlightFillsBetweenCurveAndThreshold)
{
    curve.setThickness (1.0f);
    curve.setHighlightEnabled (true);
    curve.setHighlightThreshold ((float) graph.yToValue (150.0));
    curve.setHighlightColour (juce::Colours::red);
    flatAt (80.0f);
    const auto image = render();
    EXPECT_EQ (image.getPixelAt (200, 120), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (200, 148), juce::Colours::red);
    EXPECT_EQ (alphaAt (image, 200, 155), 0); // beyond the threshold
    EXPECT_EQ (alphaAt (image, 200, 60), 0);  // on the other side of the curve
    EXPECT_GT (alphaAt (image, 200, 79), 0);  // hugging the line there
    EXPECT_EQ (image.getPixelAt (200, 80), juce::Colours::white);

    // A threshold above the curve fills upwards instead.
    curve.setHighlightThreshold ((float) graph.yToValue (20.0));
    const auto above = render();
    EXPECT_EQ (above.getPixelAt (200, 50), juce::Colours::red);
    EXPECT_EQ (alphaAt (above, 200, 120), 0);
}

// The first picture after new textures is shaded in full; later ones fill
// the inside of the highlight plainly and shade only around the curve. The
// two must look the same (the shaded band alone may round a channel by one
// either way): a translucent fill, fades on all sides, a curve that moves,
// and the threshold on either side of it.
TEST_F (CurveInContext, PlainInsideOfTheFillMatchesTheShadedOne)
{
    curve.setThickness (0.5f);
    curve.setHighlightEnabled (true);
    curve.setHighlightColour (juce::Colours::white.withAlpha (0.15f));
    curve.setHorizontalFade (16, 16);
    curve.setVerticalFade (16, 8);
    curve.setDataFunction ([this] (const std::vector<float>& f, std::vector<float>& v) {
        for (size_t i = 0; i < f.size(); ++i)
            v[i] = (float) graph.yToValue (70.0 + 40.0 * std::sin ((double) i * 0.05) + (double) (i % 7));
    });

    struct Case
    {
        double thresholdRow;
        int filledRow; // between the curve (row 52 at column 200) and the threshold
    };
    for (const auto& c : { Case { 190.0, 150 }, Case { 10.0, 25 } })
    {
        curve.setHighlightThreshold ((float) graph.yToValue (c.thresholdRow));
        onGL ([this] (juce::OpenGLContext&) { curve.releaseTextures(); });
        const auto shaded = render();
        const auto split = render();
        int worst = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto a = shaded.getPixelAt (x, y), b = split.getPixelAt (x, y);
                for (const auto d : { a.getAlpha() - b.getAlpha(), a.getRed() - b.getRed(), a.getGreen() - b.getGreen(), a.getBlue() - b.getBlue() })
                    worst = std::max (worst, std::abs (d));
            }
        EXPECT_LE (worst, 1) << "threshold at row " << c.thresholdRow;
        EXPECT_EQ (alphaAt (split, 200, c.filledRow), 38) << "threshold at row " << c.thresholdRow;
    }
}

TEST_F (CurveInContext, OneColumnStepLandsOnItsOwnColumn)
{
    // Columns either side of the texture's row boundaries (128 per row) are
    // where a read between two texels picks the neighbour or wraps round.
    curve.setThickness (1.0f);
    for (const int column : { 0, 5, 127, 128, 255, 256, 300 })
    {
        SCOPED_TRACE ("spike at column " + juce::String (column));
        curve.setDataFunction ([column, low = (float) graph.yToValue (150.0), high = (float) graph.yToValue (30.0)] (const std::vector<float>& f, std::vector<float>& v) {
            for (size_t i = 0; i < f.size(); ++i)
                v[i] = (int) i == column ? high : low;
        });
        const auto image = render();
        int brightest = -1, best = 0;
        for (int x = 0; x < width; ++x)
        {
            if (alphaAt (image, x, 31) > best)
            {
                best = alphaAt (image, x, 31);
                brightest = x;
            }
        }
        EXPECT_EQ (brightest, column);
        EXPECT_EQ (best, 255);
        for (int x = 0; x < width; ++x)
        {
            if (std::abs (x - column) > 1)
            {
                ASSERT_EQ (alphaAt (image, x, 31), 0) << "column " << x;
            }
        }
    }
}

TEST_F (CurveInContext, NewTexturesAfterRelease)
{
    flatAt (100.5f);
    render();
    ASSERT_EQ (dataCalls, 1);
    onGL ([this] (juce::OpenGLContext&) { curve.releaseTextures(); });
    const auto image = render();
    EXPECT_EQ (dataCalls, 2);
    EXPECT_EQ (alphaAt (image, 10, 100), 255);

    // A paint without a context forgets the textures without deleting them.
    juce::Image software (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (software);
        graph.paintEntireComponent (g, false);
    }
    EXPECT_EQ (alphaAt (software, 10, 100), 0);
    EXPECT_EQ (alphaAt (render(), 10, 100), 255);
    EXPECT_EQ (dataCalls, 3);
}

TEST_F (CurveInContext, FadesAtTheEdges)
{
    curve.setHorizontalFade (16, 32);
    curve.setVerticalFade (0, 0);
    flatAt (100.5f);
    const auto image = render();
    EXPECT_EQ (alphaAt (image, 0, 100), 0);
    EXPECT_GT (alphaAt (image, 8, 100), 90);
    EXPECT_LT (alphaAt (image, 8, 100), 170);
    EXPECT_EQ (alphaAt (image, 16, 100), 255);
    EXPECT_EQ (alphaAt (image, width - 33, 100), 255);
    EXPECT_LT (alphaAt (image, width - 16, 100), 170);
    EXPECT_LT (alphaAt (image, width - 1, 100), 10);

    // Without a fade the outermost columns are drawn in full.
    curve.setHorizontalFade (0, 0);
    const auto plain = render();
    EXPECT_EQ (alphaAt (plain, 0, 100), 255);
    EXPECT_EQ (alphaAt (plain, width - 1, 100), 255);
}

TEST_F (CurveInContext, TallerTargetRebuildsOnlyTheVerticalFade)
{
    // A scale that comes without a resize of the element (as a new rendering
    // scale does) doubles the target height and keeps its width.
    curve.setVerticalFade (0, 100);
    flatAt (150.0f);
    const auto before = render();
    ASSERT_EQ (dataCalls, 1);
    EXPECT_GT (alphaAt (before, 200, 150), 64); // half-way into the bottom fade
    EXPECT_LT (alphaAt (before, 200, 150), 192);

    window.getHost().setSize (width, 2 * height); // room below the plot for the taller curve
    graph.setSize (width, 2 * height);
    curve.setTransform (juce::AffineTransform::scale (1.0f, 2.0f));
    const auto scaled = window.render ({ &graph });
    EXPECT_EQ (dataCalls, 1);
    // The curve's heights stay as they were; the fade now spans the bottom
    // 100 of 400 rows, so the line at row 150 shows in full.
    EXPECT_EQ (alphaAt (scaled, 200, 150), 255);
}

TEST_F (CurveInContext, ColumnsPastTheXRangeAskForItsEnd)
{
    // Target pixels finer than the graph's own (a scaled drawing) reach past
    // the curve's X max at the right; those columns ask for X max itself.
    curve.setXRange (20.0f, 2000.0f);
    flatAt (100.5f);
    window.getHost().setSize (2 * width, height);
    graph.setSize (2 * width, height);
    curve.setTransform (juce::AffineTransform::scale (2.0f, 1.0f));
    window.render ({ &graph });
    ASSERT_EQ (dataCalls, 1);
    ASSERT_FALSE (lastFrequencies.empty());
    EXPECT_NEAR (lastFrequencies.front(), 20.0f, 1.0e-3f);
    EXPECT_EQ (*std::max_element (lastFrequencies.begin(), lastFrequencies.end()), 2000.0f);
    EXPECT_EQ (lastFrequencies.back(), 2000.0f);
    EXPECT_TRUE (std::is_sorted (lastFrequencies.begin(), lastFrequencies.end()));
}

TEST_F (CurveInContext, TranslucentLayerAboveDimsTheCurve)
{
    // The views of the editor fade by the alpha of a component above the
    // graph: the curve must fade with everything else in it.
    juce::Component layer;
    layer.setBounds (0, 0, width, height);
    window.addHidden (layer);
    layer.addAndMakeVisible (graph);
    graph.setVisible (true);
    curve.setThickness (4.0f);
    flatAt (100.5f);

    for (const float alpha : { 1.0f, 0.5f, 0.0f })
    {
        SCOPED_TRACE ("layer alpha " + juce::String (alpha));
        layer.setAlpha (alpha);
        const auto image = window.render ({ &layer });
        EXPECT_NEAR (alphaAt (image, 200, 100), 255.0f * alpha, 3.0f);
        EXPECT_EQ (alphaAt (image, 200, 150), 0);
    }
}
