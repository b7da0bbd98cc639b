#pragma once

#include "common/gui/graph/Graph.h"

#include <juce_opengl/juce_opengl.h>

#include <functional>
#include <memory>
#include <vector>

namespace Zo::Products::Qel3::Common::Components
{

/** A response curve drawn by a fragment shader: one Y value per target pixel
    column, asked of the data function only when the values are stale (resize,
    new width, new function, new textures), uploaded as a 128 x 128 float
    texture; the shader draws an anti-aliased line of the given thickness,
    optionally fills between the curve and a threshold level, and fades out
    near the edges through two lookup textures.

    Draws only when painted inside an OpenGL context. The setters run on the
    message thread; paint (and with it the data function) and releaseTextures
    run where JUCE paints, in the attached editor the OpenGL render thread
    while it holds the message-manager lock. No lock of its own.

    Elements wider or taller than 16384 target pixels are drawn over their
    first 16384 pixels only.

    Only the band that can show anything is shaded: around the curve (and,
    with the highlight, between it and the threshold), in strips of a few
    pixels; elsewhere the shader would write nothing but transparency, which
    on a software renderer costs as much as the rest of the graph.
*/
class GraphOpenGLCurve : public Graph::GraphElement
{
public:
    using DataFunction = std::function<void (const std::vector<float>& frequencies, std::vector<float>& magnitudes)>;

    /** 128 x 128 texels per texture. */
    static constexpr int textureSize = 128;
    static constexpr int maximumPixels = textureSize * textureSize;

    GraphOpenGLCurve();
    /** Frees no texture: releaseTextures does that while the context is current. */
    ~GraphOpenGLCurve() override;

    void setDataFunction (DataFunction function);
    /** A new function whose curve differs from the last one's only within
        the given area (component coordinates): only that is painted again. */
    void setDataFunction (DataFunction function, juce::Rectangle<int> changedArea);
    const DataFunction& getDataFunction() const noexcept { return dataFunction; }
    void setColour (juce::Colour colour);
    void setThickness (float thickness);
    void setSmoothness (float smoothness);
    void setHighlightEnabled (bool enabled);
    void setHighlightThreshold (float threshold);
    void setHighlightColour (juce::Colour colour);
    void setVerticalFade (int top, int bottom);
    void setHorizontalFade (int left, int right);
    void setXRange (float min, float max);
    void setYRange (float min, float max);

    void refreshMagnitudes();
    std::vector<float>& getMagnitudes() noexcept { return magnitudes; }
    void invalidateHorizontalFade();
    void invalidateVerticalFade();

    /** Deletes the textures; call while the curve's OpenGL context is current. */
    void releaseTextures();

    void resized() override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;

    void graphChanged (Graph* graph) override;
    void graphRangesChanged (Graph* graph, const Graph::Ranges&, const Graph::Ranges&) override { graphChanged (graph); }
    void graphBoundsChanged (Graph* graph) override { graphChanged (graph); }

    /** The fragment shader, without the declarations JUCE puts before it; it
        compiles as GLSL 1.10 and, rewritten by JUCE, as GLSL 1.50. */
    static const char* getFragmentShaderSource();

private:
    void markAllDirty();
    void activate (juce::OpenGLShaderProgram& program, juce::Graphics& g);
    void createTextures();
    void updateHeights (juce::Rectangle<float> target, int width, float scale);
    void uploadHeights();
    /** Where the curve shader must run; with `inside`, also where a plain
        fill gives what it would (left out of the returned band). */
    juce::RectangleList<int> curveBand (juce::Rectangle<float> target, int width, float scale, float renderingScale,
                                        juce::RectangleList<int>* inside) const;
    void activateFill (juce::OpenGLShaderProgram& program, juce::Graphics& g);
    void uploadFade (int length, int rows, int start, int end, float scale);

    std::unique_ptr<juce::OpenGLGraphicsContextCustomShader> shader, fillShader;
    DataFunction dataFunction;
    juce::Colour curveColour { juce::Colours::white };
    float thickness = 1.0f;
    float smoothness = 1.0f;
    bool highlightEnabled = false;
    float highlightThreshold = 0.0f;
    juce::Colour highlightColour { 0xffff0000 };
    int fadeTop = 0, fadeBottom = 0, fadeLeft = 0, fadeRight = 0;
    float xMin = 0.0f, xMax = 1.0f, yMin = 0.0f, yMax = 1.0f;
    bool magnitudesDirty = true, horizontalFadeDirty = true, verticalFadeDirty = true;
    bool heightsPending = false;
    int lastWidth = 0, lastHeight = 0, heightRows = 0;
    std::vector<float> frequencies, magnitudes, heights;
    std::vector<juce::PixelARGB> fadeTable;
    bool texturesInvalid = true;
    GLuint magnitudeTexture = 0, verticalFadeTexture = 0, horizontalFadeTexture = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphOpenGLCurve)
};

} // namespace Zo::Products::Qel3::Common::Components
