/*
 * Draws a curve, and optionally the filled area between it and a threshold, with fragment shaders.
 * paint obtains one height per target pixel column from the data function, then splits the
 * component: a band around the curve goes to the full shader, the plain inside of the fill to a
 * cheaper one. Heights and edge fades reach the shaders as textures, rebuilt only when their dirty
 * flags are set. Setters just record state and request a repaint; the OpenGL work waits for paint,
 * where a context is current, apart from releaseTextures, which deletes textures directly.
 */
#include "common/gui/graph/GraphOpenGLCurve.h"

#include "toolkit/widgets/effects/ImageUtilities.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Zo::Products::Qel3::Common::Components
{
using namespace juce::gl;

namespace
{
    // Texels are read at their centres: at k / 128 a coordinate falls on the edge
    // between two texels, where nearest filtering and repeat wrapping may return
    // the neighbour or wrap round to the other end. Plain float arithmetic keeps
    // the source valid GLSL 1.10 (no integer %, no texelFetch).
    const char* const sharedFunctions = R"GLSL(
vec2 texelCentre (float k)
{
    float index = clamp (k, 0.0, 16383.0);
    float row = floor (index / 128.0);
    float column = index - row * 128.0;
    return vec2 ((column + 0.5) / 128.0, (row + 0.5) / 128.0);
}

vec4 toLinear (vec4 c)   { return pow (max (c, vec4 (0.0)), vec4 (2.2)); }
vec4 fromLinear (vec4 c) { return pow (max (c, vec4 (0.0)), vec4 (1.0 / 2.2)); }

vec4 over (vec4 a, vec4 b)
{
    float alpha = a.a + b.a * (1.0 - a.a);
    if (alpha <= 0.0)
        return vec4 (0.0);
    return vec4 ((a.rgb * a.a + b.rgb * b.a * (1.0 - a.a)) / alpha, alpha);
}
)GLSL";

    const char* const curveUniforms = R"GLSL(
uniform sampler2D sMagnitude;
uniform sampler2D sLUTHorizontal;
uniform sampler2D sLUTVertical;
uniform bool uHighlightEnabled;
uniform float uHighlightThresholdY;
uniform vec4 uHighlightColour;
uniform vec4 uCurveBaseColour;
uniform vec2 uBoundsPos;
uniform vec2 uBoundsSize;
uniform float uHalfThickness;
uniform float uSmoothness;
)GLSL";

    // For each pixel, finds the distance to the nearest segment joining the heights of
    // neighbouring columns. With half thickness 1.5 and smoothness 1 the radius is 3, so a pixel
    // in column 100 tests the segments from 97 to 103; if none is near, the distance stays 4 and
    // the curve's alpha is 0. The loop's 256 steps cover a radius of up to 128. The highlight is
    // laid down first and the curve over it, both in linear light, and the output is premultiplied
    // to suit the blend function set in activate.
    const char* const curveMain = R"GLSL(
float heightAt (float k)
{
    return texture2D (sMagnitude, texelCentre (k)).r;
}

float distanceToSegment (vec2 p, vec2 a, vec2 b)
{
    vec2 ab = b - a;
    float lengthSquared = dot (ab, ab);
    float t = lengthSquared > 0.0 ? clamp (dot (p - a, ab) / lengthSquared, 0.0, 1.0) : 0.0;
    return length (p - (a + t * ab));
}

void main()
{
    vec2 p = pixelPos - uBoundsPos;
    float radius = ceil (uHalfThickness + uSmoothness);
    float nearest = radius + 1.0;
    float m = floor (p.x);
    float first = max (m - radius, 0.0);
    float last = min (m + radius, floor (uBoundsSize.x) - 1.0);
    vec2 centre = vec2 (p.x - 0.5, p.y);

    for (int step = 0; step < 256; ++step)
    {
        float i = first + float (step);
        if (i >= last)
            break;
        nearest = min (nearest, distanceToSegment (centre, vec2 (i + 1.0, heightAt (i + 1.0)), vec2 (i, heightAt (i))));
    }

    vec4 result = vec4 (0.0);

    if (uHighlightEnabled)
    {
        float hm = heightAt (m);
        float inside = ((hm >= p.y && p.y >= uHighlightThresholdY) || (hm <= p.y && p.y <= uHighlightThresholdY)) ? 1.0 : 0.0;
        inside = max (inside, 1.0 - smoothstep (0.0, 1.0, clamp (nearest, 0.0, 1.0)));
        vec4 highlight = uHighlightColour;
        highlight.a *= inside;
        result = over (toLinear (highlight), result);
    }

    vec4 curve = uCurveBaseColour;
    curve.a *= 1.0 - smoothstep (0.0, 1.0, clamp ((nearest - uHalfThickness) / uSmoothness, 0.0, 1.0));
    result = over (toLinear (curve), result);

    result = fromLinear (result);

    float fade = texture2D (sLUTHorizontal, texelCentre (max (m, 0.0))).a
               * texture2D (sLUTVertical, texelCentre (floor (p.y))).a;
    result.a *= pixelAlpha * fade;
    gl_FragColor = vec4 (result.rgb * result.a, result.a);
}
)GLSL";

    // Well inside the filled area, away from the curve, the shader above
    // gives the highlight colour under the fades and nothing else: this one
    // gives the same, by the same arithmetic so that not a pixel differs,
    // without the search for the curve.
    const char* const fillUniforms = R"GLSL(
uniform sampler2D sLUTHorizontal;
uniform sampler2D sLUTVertical;
uniform vec4 uHighlightColour;
uniform vec4 uCurveBaseColour;
uniform vec2 uBoundsPos;
)GLSL";

    // The curve is composited with alpha 0: it adds no colour but repeats the multiplication and
    // division by alpha that the full shader performs, so both round alike where the two areas
    // meet. A change to the compositing in curveMain has to be made here as well.
    const char* const fillMain = R"GLSL(
void main()
{
    vec2 p = pixelPos - uBoundsPos;
    vec4 result = over (toLinear (uHighlightColour), vec4 (0.0));
    vec4 curve = uCurveBaseColour;
    curve.a = 0.0;
    result = fromLinear (over (toLinear (curve), result));
    float fade = texture2D (sLUTHorizontal, texelCentre (max (floor (p.x), 0.0))).a
               * texture2D (sLUTVertical, texelCentre (floor (p.y))).a;
    result.a *= pixelAlpha * fade;
    gl_FragColor = vec4 (result.rgb * result.a, result.a);
}
)GLSL";

    const juce::String& curveShaderSource()
    {
        // The uniforms come first and main last, because GLSL needs names declared before they are
        // used.
        static const juce::String source = juce::String (curveUniforms) + sharedFunctions + curveMain;
        return source;
    }

    const juce::String& fillShaderSource()
    {
        static const juce::String source = juce::String (fillUniforms) + sharedFunctions + fillMain;
        return source;
    }

    int toInt (double v) { return static_cast<int> (v); }

    // Records the OpenGL state that the curve changes and puts it back on destruction, because the
    // renderer drawing the other components shares the context. Needs a current context at both
    // ends of its life.
    struct SavedGLState
    {
        GLint activeUnit = 0;
        GLint bound[3] {};
        GLboolean blending = GL_FALSE;
        GLint srcRgb = 0, dstRgb = 0, srcAlpha = 0, dstAlpha = 0, equationRgb = 0, equationAlpha = 0;
        GLint unpackAlignment = 4;

        SavedGLState()
        {
            glGetIntegerv (GL_ACTIVE_TEXTURE, &activeUnit);
            // Bindings belong to a texture unit, so each unit has to be made active before it can
            // be queried; the unit that was active is selected again afterwards.
            for (int unit = 0; unit < 3; ++unit)
            {
                glActiveTexture ((GLenum) (GL_TEXTURE0 + unit));
                glGetIntegerv (GL_TEXTURE_BINDING_2D, &bound[unit]);
            }
            glActiveTexture ((GLenum) activeUnit);
            blending = glIsEnabled (GL_BLEND);
            // The separate queries work in every profile; GL_BLEND_SRC/DST do not.
            glGetIntegerv (GL_BLEND_SRC_RGB, &srcRgb);
            glGetIntegerv (GL_BLEND_DST_RGB, &dstRgb);
            glGetIntegerv (GL_BLEND_SRC_ALPHA, &srcAlpha);
            glGetIntegerv (GL_BLEND_DST_ALPHA, &dstAlpha);
            glGetIntegerv (GL_BLEND_EQUATION_RGB, &equationRgb);
            glGetIntegerv (GL_BLEND_EQUATION_ALPHA, &equationAlpha);
            glGetIntegerv (GL_UNPACK_ALIGNMENT, &unpackAlignment);
        }

        ~SavedGLState()
        {
            for (int unit = 0; unit < 3; ++unit)
            {
                glActiveTexture ((GLenum) (GL_TEXTURE0 + unit));
                glBindTexture (GL_TEXTURE_2D, (GLuint) bound[unit]);
            }
            glBlendFuncSeparate ((GLenum) srcRgb, (GLenum) dstRgb, (GLenum) srcAlpha, (GLenum) dstAlpha);
            glBlendEquationSeparate ((GLenum) equationRgb, (GLenum) equationAlpha);
            // Drawing the curve only switches blending on, so only the case where it was off needs
            // undoing.
            if (blending == GL_FALSE)
                glDisable (GL_BLEND);
            // Comes after the loop above, which leaves unit 2 active.
            glActiveTexture ((GLenum) activeUnit);
            glPixelStorei (GL_UNPACK_ALIGNMENT, unpackAlignment);
        }
    };
} // namespace

const char* GraphOpenGLCurve::getFragmentShaderSource()
{
    // The pointer stays valid because the string behind it is static.
    return curveShaderSource().toRawUTF8();
}

// No texture is made here, since no context need be current yet; activate creates them when the
// shader first runs.
GraphOpenGLCurve::GraphOpenGLCurve()
    : shader (std::make_unique<juce::OpenGLGraphicsContextCustomShader> (curveShaderSource())),
      fillShader (std::make_unique<juce::OpenGLGraphicsContextCustomShader> (fillShaderSource()))
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
}

GraphOpenGLCurve::~GraphOpenGLCurve() = default;

void GraphOpenGLCurve::setDataFunction (DataFunction function)
{
    setDataFunction (std::move (function), getLocalBounds());
}

// The area limits only the repaint. The heights are recomputed for the full width at the next
// paint, so it has to cover everything in which the new curve differs from the old.
void GraphOpenGLCurve::setDataFunction (DataFunction function, juce::Rectangle<int> changedArea)
{
    dataFunction = std::move (function);
    magnitudesDirty = true;
    repaint (changedArea);
}

// Colours, thickness, smoothness and highlight settings are read afresh at each paint, so these
// setters need a repaint but no dirty flag.
void GraphOpenGLCurve::setColour (juce::Colour colour)
{
    curveColour = colour;
    repaint();
}
void GraphOpenGLCurve::setThickness (float newThickness)
{
    thickness = newThickness;
    repaint();
}
void GraphOpenGLCurve::setSmoothness (float newSmoothness)
{
    smoothness = newSmoothness;
    repaint();
}
void GraphOpenGLCurve::setHighlightEnabled (bool enabled)
{
    highlightEnabled = enabled;
    repaint();
}
void GraphOpenGLCurve::setHighlightThreshold (float threshold)
{
    highlightThreshold = threshold;
    repaint();
}
void GraphOpenGLCurve::setHighlightColour (juce::Colour colour)
{
    highlightColour = colour;
    repaint();
}

void GraphOpenGLCurve::setVerticalFade (int top, int bottom)
{
    fadeTop = top;
    fadeBottom = bottom;
    // The fade lengths are baked into a lookup texture, so a repaint alone would still show the
    // old fade.
    invalidateVerticalFade();
}

void GraphOpenGLCurve::setHorizontalFade (int left, int right)
{
    fadeLeft = left;
    fadeRight = right;
    invalidateHorizontalFade();
}

void GraphOpenGLCurve::setXRange (float min, float max)
{
    xMin = min;
    xMax = max;
    // Re-places the curve for the new limits. While detached this returns at once, and the limits
    // take effect when the curve is attached.
    graphChanged (graph);
}

void GraphOpenGLCurve::setYRange (float min, float max)
{
    yMin = min;
    yMax = max;
    graphChanged (graph);
}

// Makes the next paint call the installed data function again, for when its results have changed
// but the function has not.
void GraphOpenGLCurve::refreshMagnitudes()
{
    magnitudesDirty = true;
    repaint();
}

void GraphOpenGLCurve::invalidateHorizontalFade()
{
    horizontalFadeDirty = true;
    repaint();
}

void GraphOpenGLCurve::invalidateVerticalFade()
{
    verticalFadeDirty = true;
    repaint();
}

void GraphOpenGLCurve::markAllDirty()
{
    // Marks the contents as outdated, not the textures themselves; texturesInvalid stands for
    // those.
    magnitudesDirty = horizontalFadeDirty = verticalFadeDirty = true;
}

// Needs the context that made the textures to be current. The flags make the next activate create
// and fill new ones, so the curve can still be painted afterwards.
void GraphOpenGLCurve::releaseTextures()
{
    texturesInvalid = true;
    markAllDirty();
    for (auto* texture : { &magnitudeTexture, &verticalFadeTexture, &horizontalFadeTexture })
        if (*texture != 0)
        {
            glDeleteTextures (1, texture);
            *texture = 0;
        }
}

void GraphOpenGLCurve::resized()
{
    markAllDirty();
    repaint();
}

void GraphOpenGLCurve::visibilityChanged()
{
    if (isVisible())
    {
        markAllDirty();
        repaint();
    }
}

void GraphOpenGLCurve::graphChanged (Graph* g)
{
    if (g == nullptr)
        return;
    const auto plot = g->getPlotBounds();
    // The sides are rounded inwards, top and bottom outwards. With the plot at x 10 and limits at
    // 0.3 and 299.7, the curve runs from 11 to 309. With the plot at y 20, yMax at 0.4 and yMin at
    // 199.6, it runs from 20 to 220.
    const int xL = toInt (std::ceil (g->valueToX (xMin))) + plot.getX();
    const int xR = toInt (std::floor (g->valueToX (xMax))) + plot.getX();
    const int yA = toInt (std::ceil (g->valueToY (yMin))) + plot.getY();
    const int yB = toInt (std::floor (g->valueToY (yMax))) + plot.getY();

    const int left = std::max (xL, 0);
    const int right = std::min (xR, g->getWidth());
    const int top = std::min (yB, g->getHeight());
    // Limits that are reversed or lie beyond the graph give a width or height of 0, not a negative
    // one.
    setBounds (std::min (left, right), top, std::max (right - left, 0), std::max (std::max (yA, 0) - top, 0));
}

void GraphOpenGLCurve::paint (juce::Graphics& g)
{
    // The steps below, including the shader callbacks, use the graph and the data function without
    // testing them again.
    if (graph == nullptr || ! dataFunction)
        return;

    if (juce::OpenGLContext::getCurrentContext() == nullptr)
    {
        // The context, and its textures with it, has gone.
        texturesInvalid = true;
        // Only the names are forgotten: deleting textures would need the context they belonged to.
        magnitudeTexture = verticalFadeTexture = horizontalFadeTexture = 0;
        return;
    }

    // Lives until paint returns, so the state is put back after both fills.
    SavedGLState saved;
    auto* context = juce::OpenGLContext::getCurrentContext();
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto target = Pim::getComponentViewportInOpenGLContext (*context, *this, getLocalBounds().toFloat(), false);
    // Capped to whole texture rows, as the heights are stored row after row.
    const int width = std::min ((int) target.getWidth(), maximumPixels / textureSize * textureSize);
    // Done before the clip is reduced, because curveBand reads the heights. With invalid textures
    // it is left to activate, which creates them first; that paint then runs the full shader over
    // the whole component.
    if (! texturesInvalid)
        updateHeights (target, width, s);

    // The inside of the fill is left to the plain shader only once the
    // fades it reads are in their textures.
    juce::RectangleList<int> inside;
    g.saveState();
    if (! texturesInvalid && ! magnitudesDirty && width > 0)
    {
        const bool fadesReady = ! horizontalFadeDirty && ! verticalFadeDirty && lastHeight == std::min ((int) target.getHeight(), maximumPixels);
        g.reduceClipRegion (curveBand (target, width, s, (float) context->getRenderingScale(), fadesReady ? &inside : nullptr));
    }
    shader->onShaderActivated = [this, &g] (juce::OpenGLShaderProgram& program) { activate (program, g); };
    shader->fillRect (g.getInternalContext(), getLocalBounds());
    // The callback refers to this paint's graphics context, so it must not outlive the call.
    shader->onShaderActivated = nullptr;
    g.restoreState();

    if (inside.isEmpty())
        return;
    g.saveState();
    // False when none of the inside lies in the area being repainted; the second fill is then
    // skipped.
    if (g.reduceClipRegion (inside))
    {
        fillShader->onShaderActivated = [this, &g] (juce::OpenGLShaderProgram& program) { activateFill (program, g); };
        fillShader->fillRect (g.getInternalContext(), getLocalBounds());
        fillShader->onShaderActivated = nullptr;
    }
    g.restoreState();
}

// Binds the fade textures but uploads nothing, so it relies on an earlier activate having filled
// them; paint checks that before it hands over any area. Unit 0 is left alone, as this shader
// reads no heights.
void GraphOpenGLCurve::activateFill (juce::OpenGLShaderProgram& program, juce::Graphics&)
{
    auto* context = juce::OpenGLContext::getCurrentContext();
    if (context == nullptr)
        return;
    glEnable (GL_BLEND);
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // premultiplied output
    const auto target = Pim::getComponentViewportInOpenGLContext (*context, *this, getLocalBounds().toFloat(), false);
    program.setUniform ("uHighlightColour", highlightColour.getFloatRed(), highlightColour.getFloatGreen(),
                        highlightColour.getFloatBlue(), highlightColour.getFloatAlpha());
    program.setUniform ("uCurveBaseColour", curveColour.getFloatRed(), curveColour.getFloatGreen(), curveColour.getFloatBlue(),
                        curveColour.getFloatAlpha());
    program.setUniform ("uBoundsPos", target.getX(), target.getY());
    glActiveTexture (GL_TEXTURE1);
    glBindTexture (GL_TEXTURE_2D, horizontalFadeTexture);
    glActiveTexture (GL_TEXTURE2);
    glBindTexture (GL_TEXTURE_2D, verticalFadeTexture);
    program.setUniform ("sLUTHorizontal", 1);
    program.setUniform ("sLUTVertical", 2);
}

// Returns the area the full shader must draw, in component pixels, while heights, reach and
// threshold are in target pixels. If inside is given, it receives the parts where the plain fill
// is enough. Needs up to date heights for this width.
juce::RectangleList<int> GraphOpenGLCurve::curveBand (juce::Rectangle<float> target, int width, float scale,
                                                      float renderingScale, juce::RectangleList<int>* inside) const
{
    // Target pixels per component pixel, and how far from the curve the
    // shader can still draw: its search radius, one pixel of anti-aliasing
    // and one of rounding.
    const auto perX = target.getWidth() / (float) std::max (getWidth(), 1);
    const auto perY = target.getHeight() / (float) std::max (getHeight(), 1);
    // With thickness 2, smoothness 1 and both scales 2, this is ceil (2 + 1) + 2 = 5, so 6 more
    // columns are examined on each side. It has to follow the half thickness and smoothness set in
    // activate, or the clip would cut into the curve's edge.
    const auto reach = std::ceil (thickness * scale * 0.5f + smoothness * scale / renderingScale) + 2.0f;
    const auto searched = (int) reach + 1;
    // Not-a-number stands for no highlight, which the isnan tests below rely on.
    const auto threshold = highlightEnabled ? ((float) graph->valueToY (highlightThreshold) + (float) (graph->getPlotBounds().getY() - getY())) * scale
                                            : std::numeric_limits<float>::quiet_NaN();

    // Narrow strips follow a steep curve more closely, because the band in a strip spans all the
    // heights found in it; wide ones give fewer rectangles.
    constexpr int stripWidth = 16;
    juce::RectangleList<int> band;
    for (int x = 0; x < getWidth(); x += stripWidth)
    {
        const auto strip = juce::Rectangle<int> (x, 0, std::min (stripWidth, getWidth() - x), getHeight());
        // At 2 target pixels per component pixel and 6 searched columns, the strip from 16 to 32
        // examines columns 26 to 70, so a steep rise just beside it is counted too.
        const auto first = std::max (0, (int) std::floor ((float) x * perX) - searched);
        const auto last = std::min (width - 1, (int) std::ceil ((float) strip.getRight() * perX) + searched);
        auto curveLow = std::numeric_limits<float>::max(), curveHigh = std::numeric_limits<float>::lowest();
        bool known = first <= last;
        for (int i = first; i <= last && known; ++i)
        {
            const auto h = heights[(size_t) i];
            known = std::isfinite (h);
            curveLow = std::min (curveLow, h);
            curveHigh = std::max (curveHigh, h);
        }
        // With no column to examine or a height that is not finite, the extent cannot be bounded,
        // so the full shader gets the whole strip.
        if (! known)
        {
            band.add (strip);
            continue;
        }
        const auto low = std::isnan (threshold) ? curveLow : std::min (curveLow, threshold);
        const auto high = std::isnan (threshold) ? curveHigh : std::max (curveHigh, threshold);
        const auto top = std::floor ((low - reach) / perY), bottom = std::ceil ((high + reach) / perY);
        if (bottom < 0.0f || top > (float) getHeight())
            continue;
        // Limited to one row beyond the component before the conversion to int, which a very large
        // height would overflow; the intersection trims the rest.
        const auto shaded = strip.getIntersection ({ x, (int) std::max (top, -1.0f), strip.getWidth(), (int) (std::min (bottom, (float) getHeight() + 1.0f) - std::max (top, -1.0f)) });

        // Between the curve's reach and the threshold every pixel is filled
        // and none touches the line: two rows of margin on the threshold's
        // side, where the fill's own edge lies.
        auto plain = juce::Rectangle<int>();
        if (inside != nullptr && ! std::isnan (threshold))
        {
            // y grows downwards, so the first case has the threshold below the curve. With one
            // target pixel per row, curve heights from 40 to 50, reach 5 and threshold 200, the
            // plain part runs from row 55 to 198, and the band keeps 35 to 55 and 198 to 205. A
            // threshold among the curve's heights leaves to below from, so there is no plain part.
            const auto from = threshold > curveHigh ? std::ceil ((curveHigh + reach) / perY) : std::ceil (threshold / perY) + 2.0f;
            const auto to = threshold > curveHigh ? std::floor (threshold / perY) - 2.0f : std::floor ((curveLow - reach) / perY);
            if (to > from)
                plain = shaded.getIntersection ({ x, (int) from, strip.getWidth(), (int) (to - from) });
        }
        if (plain.isEmpty())
        {
            band.add (shaded);
            continue;
        }
        inside->add (plain);
        // The band keeps what lies above and below the plain part without overlapping it; a pixel
        // drawn by both shaders would be blended twice.
        band.add (shaded.withBottom (plain.getY()));
        band.add (shaded.withTop (plain.getBottom()));
    }
    return band;
}

void GraphOpenGLCurve::createTextures()
{
    for (auto* texture : { &magnitudeTexture, &verticalFadeTexture, &horizontalFadeTexture })
        if (*texture != 0)
            glDeleteTextures (1, texture);

    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
    const std::vector<float> zeros ((size_t) maximumPixels * 4, 0.0f);

    const auto create = [&] (GLuint& texture, int unit, bool magnitude) {
        glActiveTexture ((GLenum) (GL_TEXTURE0 + unit));
        glGenTextures (1, &texture);
        glBindTexture (GL_TEXTURE_2D, texture);
        // A float channel holds the heights as they are, in target pixels, including negative ones
        // and those above 1.
        if (magnitude)
            glTexImage2D (GL_TEXTURE_2D, 0, GL_R32F, textureSize, textureSize, 0, GL_RED, GL_FLOAT, zeros.data());
        else
            glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, textureSize, textureSize, 0, GL_BGRA, GL_UNSIGNED_BYTE, zeros.data());
        const auto wrap = (GLint) (magnitude ? (GLenum) GL_REPEAT : (GLenum) GL_CLAMP_TO_EDGE);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        // Rows are consecutive pieces of one long table, so linear filtering would mix in columns
        // from another row. The minifying filter also has to be set because the default expects
        // mipmaps, and none are uploaded.
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    };
    // The unit numbers are those given to the samplers at the end of activate.
    create (magnitudeTexture, 0, true);
    create (horizontalFadeTexture, 1, false);
    create (verticalFadeTexture, 2, false);

    texturesInvalid = false;
    // The new textures hold only zeros, so all three tables have to be produced and uploaded
    // again.
    markAllDirty();
}

// Called by the shader during fillRect in paint, with its program in use. Sets the uniforms, then
// brings the textures up to date and leaves them bound for the draw that follows. Textures are
// created before the heights are updated, because creating them marks the heights dirty.
void GraphOpenGLCurve::activate (juce::OpenGLShaderProgram& program, juce::Graphics& g)
{
    auto* context = juce::OpenGLContext::getCurrentContext();
    if (context == nullptr)
        return;

    // Legacy fixed-function switch; harmless for shaders, required by some drivers.
    glEnable (GL_TEXTURE_2D);
    glEnable (GL_BLEND);
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // premultiplied output

    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto r = (float) context->getRenderingScale();
    const auto target = Pim::getComponentViewportInOpenGLContext (*context, *this, getLocalBounds().toFloat(), false);
    // valueToY counts from the plot's top, the shader from the component's. With the plot at y 20
    // and the component at y 15, a threshold 100 below the plot's top lies at 105, or 210 target
    // pixels at scale 2.
    const auto d = (float) (graph->getPlotBounds().getY() - getY());

    program.setUniform ("uHighlightEnabled", highlightEnabled ? 1 : 0);
    program.setUniform ("uHighlightThresholdY", ((float) graph->valueToY (highlightThreshold) + d) * s);
    program.setUniform ("uHighlightColour", highlightColour.getFloatRed(), highlightColour.getFloatGreen(),
                        highlightColour.getFloatBlue(), highlightColour.getFloatAlpha());
    program.setUniform ("uCurveBaseColour", curveColour.getFloatRed(), curveColour.getFloatGreen(),
                        curveColour.getFloatBlue(), curveColour.getFloatAlpha());
    program.setUniform ("uBoundsPos", target.getX(), target.getY());
    program.setUniform ("uBoundsSize", target.getWidth(), target.getHeight());
    program.setUniform ("uHalfThickness", thickness * s * 0.5f);
    program.setUniform ("uSmoothness", smoothness * s / r);

    if (texturesInvalid)
        createTextures();

    // Must give the same width as in paint, otherwise updateHeights would see a change and compute
    // the heights again on each pass.
    const int width = std::min ((int) target.getWidth(), maximumPixels / textureSize * textureSize);
    const int height = std::min ((int) target.getHeight(), maximumPixels);
    // Rounded up to whole rows: a width of 300 with rows of 128 needs (300 + 127) / 128 = 3.
    const int rowsX = (width + textureSize - 1) / textureSize;
    const int rowsY = (height + textureSize - 1) / textureSize;
    // Returns at once if paint has already computed the heights; it does the work here after
    // createTextures.
    updateHeights (target, width, s);
    if (height != lastHeight)
    {
        verticalFadeDirty = true;
        lastHeight = height;
    }

    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);

    glActiveTexture (GL_TEXTURE0);
    glBindTexture (GL_TEXTURE_2D, magnitudeTexture);
    // Heights are computed in paint before their texture is bound, so a separate flag carries the
    // upload over to this point.
    if (heightsPending)
        uploadHeights();

    glActiveTexture (GL_TEXTURE1);
    glBindTexture (GL_TEXTURE_2D, horizontalFadeTexture);
    // With no width the flag stays set, so the table is built once there is one; uploadFade
    // divides by the length.
    if (horizontalFadeDirty && width > 0)
    {
        uploadFade (width, rowsX, fadeLeft, fadeRight, s);
        horizontalFadeDirty = false;
    }

    glActiveTexture (GL_TEXTURE2);
    glBindTexture (GL_TEXTURE_2D, verticalFadeTexture);
    if (verticalFadeDirty && height > 0)
    {
        uploadFade (height, rowsY, fadeTop, fadeBottom, s);
        verticalFadeDirty = false;
    }

    // A sampler takes the number of a texture unit, not the name of a texture.
    program.setUniform ("sMagnitude", 0);
    program.setUniform ("sLUTHorizontal", 1);
    program.setUniform ("sLUTVertical", 2);
}

// Fills heights with the curve's distance below the component's top for each target pixel column.
// It makes no texture call, so paint can use the result for clipping before the shader runs.
void GraphOpenGLCurve::updateHeights (juce::Rectangle<float> target, int width, float scale)
{
    if (width != lastWidth)
    {
        // The horizontal fade is laid out per target column as well, so a new width outdates both
        // tables.
        magnitudesDirty = horizontalFadeDirty = true;
        lastWidth = width;
    }
    if (! magnitudesDirty || width <= 0)
        return;
    magnitudesDirty = false;
    heightsPending = true;
    const int rows = (width + textureSize - 1) / textureSize;
    heightRows = rows;

    auto* context = juce::OpenGLContext::getCurrentContext();
    const auto plot = Pim::getComponentViewportInOpenGLContext (*context, *graph, graph->getPlotBounds().toFloat(), false);
    // The component may start to the right of the plot's left edge. With an offset of 20 and scale
    // 2, column 10 lies (10 + 20) / 2 = 15 component pixels into the plot, and xToValue turns that
    // into the value to ask for.
    const auto offset = target.getX() - plot.getX();
    const auto d = (float) (graph->getPlotBounds().getY() - getY());

    frequencies.resize ((size_t) width);
    // Rounded up to whole rows for the upload; only the first width entries of magnitudes are read
    // back.
    magnitudes.resize ((size_t) (rows * textureSize));
    heights.resize ((size_t) (rows * textureSize));

    for (int i = 0; i < width; ++i)
        frequencies[(size_t) i] = std::min ((float) graph->xToValue (((float) i + offset) / scale), xMax);

    dataFunction (frequencies, magnitudes);

    for (int i = 0; i < width; ++i)
        heights[(size_t) i] = ((float) graph->valueToY (magnitudes[(size_t) i]) + d) * scale;
    // Whole rows are uploaded, so the rest of the last row repeats the final height and a read
    // just past the end continues the curve level. The early return above ensures that the width
    // is at least 1.
    std::fill (heights.begin() + width, heights.end(), heights[(size_t) width - 1]);
}

// Expects the magnitude texture to be bound on the active unit. Only the rows in use are replaced.
void GraphOpenGLCurve::uploadHeights()
{
    heightsPending = false;
    glTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, textureSize, heightRows, GL_RED, GL_FLOAT, heights.data());
}

// Writes one alpha value per target pixel to the texture bound on the active unit; start and end
// are fade lengths in component pixels.
void GraphOpenGLCurve::uploadFade (int length, int rows, int start, int end, float scale)
{
    // An end without a fade stays opaque: a transparent stop there would still
    // claim the last lookup entry and hide the outermost pixel row or column.
    const auto transparent = juce::Colours::white.withAlpha (0.0f);
    juce::ColourGradient gradient (start > 0 ? transparent : juce::Colours::white, 0.0f, 0.0f,
                                   end > 0 ? transparent : juce::Colours::white, (float) length, 0.0f, false);
    // With start 10, scale 2 and length 200, full opacity is reached at 20 / 200 = 0.1. The limits
    // keep the stop within the gradient when a fade is longer than the side it runs along.
    gradient.addColour (juce::jlimit (0.0, 1.0, (double) (start * scale / (float) length)), juce::Colours::white);
    gradient.addColour (juce::jlimit (0.0, 1.0, 1.0 - (double) (end * scale / (float) length)), juce::Colours::white);

    // Entries past the length stay transparent. The shaders read only the alpha of this table.
    fadeTable.assign ((size_t) (rows * textureSize), juce::PixelARGB (0, 0, 0, 0));
    gradient.createLookupTable (fadeTable.data(), length);

    glTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, textureSize, rows, GL_BGRA, GL_UNSIGNED_BYTE, fadeTable.data());
}

} // namespace Zo::Products::Qel3::Common::Components
