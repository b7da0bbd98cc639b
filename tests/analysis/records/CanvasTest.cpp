/*
 * Checks how a canvas moves its content through a transform made from zoom and offsets, and how
 * components are added to that content. The first test maps single points through the transform;
 * the second looks at child order and visibility and places one item by its centre.
 */
#include "analysis/records/Canvas.h"

#include <gtest/gtest.h>

using Zo::Products::Qel3::Common::Components::Canvas;

namespace
{
juce::Point<float> shown (Canvas& canvas, float x, float y)
{
    return juce::Point<float> (x, y).transformedBy (canvas.getContent().getTransform());
}
} // namespace

TEST (Canvas, ZoomAndOffsetsMoveTheContentAboutTheCentre)
{
    Canvas canvas;
    canvas.setBounds (0, 0, 400, 300);
    EXPECT_TRUE (canvas.getContent().getTransform().isIdentity());
    EXPECT_EQ (canvas.getContent().getBounds(), juce::Rectangle<int> (0, 0, 400, 300));

    // Zoom works about the centre, so x = 0 at zoom 2 goes to (0 - 200) * 2 + 200 = -200. Offsets
    // are fractions of the canvas size and move the content the opposite way: 0.25 of 400 is 100
    // to the left, 0.1 of 300 is 30 up.
    const struct
    {
        float zoom, ox, oy, x, y, shownX, shownY;
    } cases[] = {
        { 2.0f, 0.0f, 0.0f, 200.0f, 150.0f, 200.0f, 150.0f },
        { 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, -200.0f, -150.0f },
        { 1.0f, 0.25f, 0.0f, 0.0f, 0.0f, -100.0f, 0.0f },
        { 1.0f, 0.25f, 0.0f, 321.0f, 17.0f, 221.0f, 17.0f },
        { 1.0f, 0.0f, 0.1f, 10.0f, 10.0f, 10.0f, -20.0f },
        { 1.0f, 0.0f, 0.0f, 33.0f, 44.0f, 33.0f, 44.0f },
    };
    for (const auto& c : cases)
    {
        canvas.setZoom (c.zoom);
        canvas.setOffset (c.ox, c.oy);
        const auto p = shown (canvas, c.x, c.y);
        EXPECT_FLOAT_EQ (p.x, c.shownX) << c.zoom << " " << c.ox << " " << c.oy;
        EXPECT_FLOAT_EQ (p.y, c.shownY) << c.zoom << " " << c.ox << " " << c.oy;
    }

    // Setting the members and updating gives what the setters give; a resize
    // keeps the content at the canvas's size and recomputes the translation.
    canvas.zoom = 2.0f;
    canvas.offsetX = canvas.offsetY = 0.0f;
    // The resize applies the members set above, about the new centre: (0 - 100) * 2 + 100 = -100
    // and (0 - 50) * 2 + 50 = -50.
    canvas.setBounds (0, 0, 200, 100);
    EXPECT_EQ (canvas.getContent().getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    EXPECT_FLOAT_EQ (shown (canvas, 0.0f, 0.0f).x, -100.0f);
    EXPECT_FLOAT_EQ (shown (canvas, 0.0f, 0.0f).y, -50.0f);
}

TEST (Canvas, ItemsArePlacedByTheirCentreAndNotOwned)
{
    Canvas canvas;
    canvas.setBounds (0, 0, 400, 300);

    canvas.addItem (nullptr);
    EXPECT_EQ (canvas.getContent().getNumChildComponents(), 0);

    juce::Component item, hidden;
    item.setSize (20, 10);
    canvas.addItem (&item);
    canvas.addChildItem (&hidden);
    EXPECT_TRUE (item.isVisible());
    EXPECT_FALSE (hidden.isVisible());
    EXPECT_EQ (canvas.getContent().getIndexOfChildComponent (&hidden), 1);

    Canvas::placeAt (item, 100.0f, 50.0f);
    // The bounds stay at the origin; the transform carries the centre from (10, 5) to (100, 50).
    EXPECT_EQ (item.getBounds(), juce::Rectangle<int> (0, 0, 20, 10));
    const auto centre = item.getBounds().toFloat().getCentre().transformedBy (item.getTransform());
    EXPECT_FLOAT_EQ (centre.x, 100.0f);
    EXPECT_FLOAT_EQ (centre.y, 50.0f);

    // Detaches the items without deleting them, as they are locals of this test.
    canvas.getContent().removeAllChildren();
}
