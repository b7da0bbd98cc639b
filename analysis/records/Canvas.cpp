/*
 * Zooms and pans a content component by giving it one affine transform. The setters and resized()
 * each rebuild that transform from the current size, zoom and offsets; code that writes the public
 * fields directly has to call updateTransform() itself.
 */
#include "analysis/records/Canvas.h"

namespace Zo::Products::Qel3::Common::Components
{
Canvas::Canvas()
{
    content.setVisible (true);
    addChildComponent (content);
}

Canvas::~Canvas() { removeChildComponent (&content); }

void Canvas::setZoom (float newZoom)
{
    zoom = newZoom;
    updateTransform();
}

void Canvas::setOffset (float x, float y)
{
    offsetX = x;
    offsetY = y;
    updateTransform();
}

void Canvas::updateTransform()
{
    // The content point (w/2 + w ox, h/2 + h oy) lands on the canvas's centre.
    const auto w = (float) getWidth(), h = (float) getHeight();
    // With width 200, zoom 2 and offset 0.25, tx is 100 - 150 * 2 = -200, so content x 150 lands
    // at 300 - 200 = 100, the centre.
    const auto tx = w / 2.0f - (w * offsetX + w / 2.0f) * zoom;
    const auto ty = h / 2.0f - (h * offsetY + h / 2.0f) * zoom;
    content.setTransform (juce::AffineTransform (zoom, 0.0f, tx, 0.0f, zoom, ty));
}

// The size is read now: an item resized later must be placed again.
void Canvas::placeAt (juce::Component& item, float x, float y)
{
    item.setTransform (juce::AffineTransform::translation (x - (float) item.getWidth() / 2.0f, y - (float) item.getHeight() / 2.0f));
}

void Canvas::addItem (juce::Component* item)
{
    if (item == nullptr)
        return;
    item->setVisible (true);
    content.addChildComponent (item);
}

void Canvas::addChildItem (juce::Component* item)
{
    if (item != nullptr)
        content.addChildComponent (item);
}

void Canvas::resized()
{
    content.setBounds (getLocalBounds());
    updateTransform();
}
} // namespace Zo::Products::Qel3::Common::Components
