#include "toolkit/widgets/effects/ImageUtilities.h"

#include <array>
#include <vector>

namespace Zo::Pim
{

bool isOpenGLImage (const juce::Image& image)
{
    if (! image.isValid())
        return false;
    const auto type = image.getPixelData()->createType();
    return dynamic_cast<const juce::OpenGLImageType*> (type.get()) != nullptr;
}

void drawImageUpright (juce::Graphics& g, juce::Image image, juce::Rectangle<int> area, juce::Rectangle<int>)
{
    // OpenGL pictures keep their rows bottom-up in texture memory, but JUCE
    // already turns them when it reads or draws them, into software and
    // OpenGL targets alike: flipping them once more showed them upside down.
    if (image.isValid())
        g.drawImage (image, area.toFloat(), juce::RectanglePlacement::stretchToFit, false);
}

juce::Rectangle<float> getComponentViewportInOpenGLContext (juce::OpenGLContext& context, juce::Component& component,
                                                            juce::Rectangle<float> area, bool flipY)
{
    auto* target = context.getTargetComponent();
    if (target == nullptr || ! target->isParentOf (&component))
        return area;

    // Pixels are placed relative to whatever is painted into its own layer:
    // the nearest translucent ancestor or one cached in an image of its own,
    // else the context's target.
    juce::Component* reference = nullptr;
    for (auto* p = component.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (p->getAlpha() < 1.0f || p->getProperties().contains (paintedIntoOwnImage))
        {
            reference = p;
            break;
        }
    if (reference == nullptr)
        reference = target;

    const auto refTopLeft = reference->localPointToGlobal (juce::Point<float>());
    const auto refBottomRight = reference->localPointToGlobal (juce::Point<float> (static_cast<float> (reference->getWidth()),
                                                                                   static_cast<float> (reference->getHeight())));
    const auto areaTopLeft = component.localPointToGlobal (area.getTopLeft());
    const auto areaBottomRight = component.localPointToGlobal (area.getBottomRight());
    const float refHeight = refBottomRight.y - refTopLeft.y;

    float x1 = areaTopLeft.x - refTopLeft.x, x2 = areaBottomRight.x - refTopLeft.x;
    float y1 = areaTopLeft.y - refTopLeft.y, y2 = areaBottomRight.y - refTopLeft.y;
    if (flipY)
    {
        y1 = refHeight - y1;
        y2 = refHeight - y2;
    }

    const auto scale = static_cast<float> (context.getRenderingScale());
    return juce::Rectangle<float> (std::min (x1, x2), std::min (y1, y2), std::abs (x2 - x1), std::abs (y2 - y1)) * scale;
}

const char* getGLErrorName (GLenum error)
{
    switch (error)
    {
        case 0x500:
            return "GL_INVALID_ENUM";
        case 0x501:
            return "GL_INVALID_VALUE";
        case 0x502:
            return "GL_INVALID_OPERATION";
        case 0x503:
            return "GL_STACK_OVERFLOW";
        case 0x504:
            return "GL_STACK_UNDERFLOW";
        case 0x505:
            return "GL_OUT_OF_MEMORY";
        default:
            return "Unknown error";
    }
}

void clearGLErrors (std::string, int, std::string)
{
    while (juce::gl::glGetError() != juce::gl::GL_NO_ERROR)
    {}
}

} // namespace Zo::Pim
