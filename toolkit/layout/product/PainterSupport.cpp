/*
 * Gives the painters shared geometry, resource loading and icon drawing. The capture functions
 * resolve a font, picture or SVG from an element's attributes and tolerate a missing resource
 * manager by returning a default or empty result. The drawing functions work only on what they are
 * passed and on attributes read at that moment. Nothing is stored between calls, so a caller keeps
 * what it captured and hands it back, as with the drawing given to drawIcon.
 */
#include "toolkit/layout/product/PainterSupport.h"
#include "toolkit/layout/BoundedDrawable.h"

namespace Zo::Tools::Facewright::Paint
{

// Only left and right follow the connections; top and bottom keep their 2 px. A 100 x 30 button
// joined on the left gives x 0, y 2, width 98, height 26. The jmax calls stop tiny buttons from
// producing negative sizes: an unconnected width of 1 gives width 0.
juce::Rectangle<float> insetArea (const juce::Button& button)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const float left = button.isConnectedOnLeft() ? 0.0f : 2.0f;
    const float right = button.isConnectedOnRight() ? w : juce::jmax (0.0f, w - 2.0f);
    return { left, 2.0f, juce::jmax (0.0f, right - left), juce::jmax (0.0f, h - 4.0f) };
}

juce::Path connectedRoundedRectangle (const juce::Button& button, juce::Rectangle<float> area, float cornerSize)
{
    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();
    juce::Path path;
    // The flags run top left, top right, bottom left, bottom right. A corner stays round only if
    // neither side meeting there is connected, so a button joined on its left has both left
    // corners square.
    path.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), cornerSize, cornerSize,
                              ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
    return path;
}

juce::Font captureFont (const juce::ValueTree& node, Zo::PimLayout::ResourceManager* rm)
{
    auto* cache = rm != nullptr ? rm->getFontCache() : nullptr;
    const auto fontName = text (node, "Font");
    auto font = cache != nullptr ? cache->getFont (fontName) : juce::Font();
    // Applied to the fallback font as well, so the size holds without a cache. withPointHeight
    // returns a changed copy, which leaves the font from the cache as it was.
    return font.withPointHeight (textNumber (node, "FontSize"));
}

juce::Image captureImage (const juce::ValueTree& node, Zo::PimLayout::ResourceManager* rm)
{
    auto* cache = rm != nullptr ? rm->getImageCache() : nullptr;
    if (cache == nullptr)
        return {};
    return cache->getImage (text (node, "ImagesFolder") + "/" + text (node, "ImageNames"));
}

std::unique_ptr<juce::DrawableComposite> captureDrawing (const juce::ValueTree& node, Zo::PimLayout::ResourceManager* rm)
{
    const auto path = text (node, "SVGPath");
    if (path.isEmpty() || rm == nullptr)
        return nullptr;
    const auto resources = rm->getResources();
    if (resources == nullptr)
        return nullptr;
    auto stream = resources->createInputStream (path);
    if (stream == nullptr)
        return nullptr;
    auto drawable = Zo::PimLayout::createBoundedDrawable (*stream);
    // Checked before release(): on a failed load or another kind of drawable, the unique_ptr still
    // owns the object and deletes it on return. After this test the static_cast below is valid.
    if (dynamic_cast<juce::DrawableComposite*> (drawable.get()) == nullptr)
        return nullptr;
    return std::unique_ptr<juce::DrawableComposite> (static_cast<juce::DrawableComposite*> (drawable.release()));
}

namespace
{
    // Unknown numbers add no flag for this axis. A missing attribute reads as 0 and so means left
    // here, and top in verticalPlacement; the middle needs an explicit 2.
    int horizontalPlacement (int alignment)
    {
        switch (alignment)
        {
            case 0:
                return juce::RectanglePlacement::xLeft;
            case 1:
                return juce::RectanglePlacement::xRight;
            case 2:
                return juce::RectanglePlacement::xMid;
            default:
                return 0;
        }
    }

    int verticalPlacement (int alignment)
    {
        switch (alignment)
        {
            case 0:
                return juce::RectanglePlacement::yTop;
            case 1:
                return juce::RectanglePlacement::yBottom;
            case 2:
                return juce::RectanglePlacement::yMid;
            default:
                return 0;
        }
    }
} // namespace

void drawIcon (juce::Graphics& g, const juce::Drawable& drawing, const juce::ValueTree& node, int width, int height,
               juce::Colour colour)
{
    const auto boxWidth = number (node, "SVGWidth");
    const auto boxHeight = number (node, "SVGHeight");
    // Centres the box on the component, then shifts it by the offsets. The halves of width and
    // height are whole pixels: width 101, SVGWidth 20 and SVGOffsetX 3 give x = 50 - 10 + 3 = 43.
    const juce::Rectangle<float> box ((float) (width / 2) - boxWidth / 2.0f + number (node, "SVGOffsetX"),
                                      (float) (height / 2) - boxHeight / 2.0f + number (node, "SVGOffsetY"),
                                      boxWidth, boxHeight);
    if (! isDrawable (box))
        return;
    const juce::RectanglePlacement placement (horizontalPlacement ((int) node["SVGAlignmentX"])
                                              | verticalPlacement ((int) node["SVGAlignmentY"]));
    // replaceColour changes the drawable itself. Recolouring the caller's drawing would leave no
    // black to replace when the next paint asks for another colour.
    auto copy = drawing.createCopy();
    copy->replaceColour (juce::Colours::black, colour);
    copy->drawWithin (g, box, placement, 1.0f);
}

juce::Path pieSegment (juce::Rectangle<float> square, float fromAngle, float toAngle, float innerProportion)
{
    juce::Path path;
    if (fromAngle == toAngle || square.isEmpty())
        return path;
    // Puts the smaller angle first, so 2.0 to 0.5 yields the same segment as 0.5 to 2.0.
    if (toAngle < fromAngle)
        std::swap (fromAngle, toAngle);
    path.addPieSegment (square, fromAngle, toAngle, innerProportion);
    return path;
}

} // namespace Zo::Tools::Facewright::Paint
