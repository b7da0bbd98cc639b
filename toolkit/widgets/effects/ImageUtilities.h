#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <string>

namespace Zo::Pim
{

/** Whether the picture lives in OpenGL texture memory. */
bool isOpenGLImage (const juce::Image& image);

/** Draws the picture stretched into `area`, the right way up whether it is
    an OpenGL picture (rows stored bottom-up) or not; `frame` is the target's
    area and is not needed for that. */
void drawImageUpright (juce::Graphics& g, juce::Image image, juce::Rectangle<int> area, juce::Rectangle<int> frame);

/** A component property: while set (to anything), the component is being
    painted into an image of its own whose top-left pixel is the component's,
    so shader bounds inside it are placed relative to it. */
inline const juce::Identifier paintedIntoOwnImage { "PimPaintedIntoOwnImage" };

/** `area` of `component` as a pixel rectangle of the context's target (y up
    when flipY), for shader bounds; `area` unchanged when the component is not
    inside the context's target. */
juce::Rectangle<float> getComponentViewportInOpenGLContext (juce::OpenGLContext& context, juce::Component& component,
                                                            juce::Rectangle<float> area, bool flipY);

const char* getGLErrorName (GLenum error);

/** Discards every pending OpenGL error; the arguments name the call site. */
void clearGLErrors (std::string file, int line, std::string function);

} // namespace Zo::Pim
