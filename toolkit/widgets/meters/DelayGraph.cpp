/*
 * Draws two displays from stored settings: bars on a panel with a grid, and a cosine curve. The
 * setters store a value and ask for a repaint, and paint works out the geometry afresh from the
 * current size, so there is no layout to keep up to date. The selected index decides which bar the
 * height and position setters write to.
 */
#include "toolkit/widgets/meters/DelayGraph.h"

#include <cmath>

namespace Zo::Pim
{

void DelayGraph::setSelectedBandHeight (float height)
{
    if (! juce::isPositiveAndBelow (selectedBand, numBands))
        return;
    heights[(size_t) selectedBand] = height;
    repaint();
}

void DelayGraph::setSelectedBandPosition (float position)
{
    if (! juce::isPositiveAndBelow (selectedBand, numBands))
        return;
    positions[(size_t) selectedBand] = position;
    repaint();
}

void DelayGraph::setHeightRange (float minimum, float maximum)
{
    heightMinimum = minimum;
    heightMaximum = maximum;
    repaint();
}

void DelayGraph::setPositionRange (float minimum, float maximum)
{
    positionMinimum = minimum;
    positionMaximum = maximum;
    repaint();
}

void DelayGraph::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int lw = w * 10 / 100, lh = h * 11 / 100;
    const int m = w * marginPercent / 100;
    const int gb = h * 88 / 100;
    // JUCE's dashed line never advances along dashes of length 0: a graph
    // under 34 pixels high would hold the message thread for ever.
    const float dash = (float) juce::jmax (1, h * 3 / 100);
    const float dashes[] = { dash, dash };
    const juce::Font font ((float) lh);
    const juce::Justification topLeft (0);

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, cornerRadius);

    g.setColour (divisorColour);
    g.setFont (font);
    const int divisions = juce::jmax (1, gridDivisions);
    // Whole pixels keep the lines evenly apart and leave the remainder at the right: 200 wide with
    // margins of 10 gives 180 / 8 = 22, so the last line is at 186.
    const int step = (w - 2 * m) / divisions;
    for (int i = 0; i <= divisions; ++i)
    {
        const auto x = (float) (m + i * step);
        g.drawDashedLine ({ x, cornerRadius, x, (float) gb }, dashes, 2, 1.0f);
        const auto text = juce::String (gridScale * 2.0f / (float) divisions * (float) i, 1);
        g.drawText (text, i * step + w / 50, gb + 1, lw, lh, topLeft, true);
    }
    g.drawDashedLine ({ 0.0f, (float) (h / 2), (float) w, (float) (h / 2) }, dashes, 2, 1.0f);

    // With a height of 100 and a corner radius of 3 this is 85: a bar at the maximum starts at 3,
    // and the bars stand on 88, level with the line at gb.
    const float drawable = (float) (h * 88 / 100) - cornerRadius;
    for (int i = 0; i < numBands; ++i)
    {
        auto& height = heights[(size_t) i];
        auto& position = positions[(size_t) i];
        // The raised values are written back, so after a paint the getters return them, and a
        // lower minimum set later does not bring the old ones back.
        height = juce::jmax (height, heightMinimum);
        position = juce::jmax (position, positionMinimum);

        // A zero (or negative) maximum has no scale: the bar stays flat and at the start.
        const int barHeight = heightMaximum > 0.0f ? juce::roundToInt (drawable * height / heightMaximum) : 0;
        const int top = (int) (cornerRadius + drawable) - barHeight;
        const int x = positionMaximum > 0.0f ? (int) ((float) (w - bandWidth) * position / positionMaximum) : 0;

        g.setColour (i == selectedBand ? bandSelectedColour : bandColour);
        g.fillRect (x, top, bandWidth, barHeight);

        if (height != 0.0f)
        {
            g.setColour (juce::Colours::white);
            // The number goes left of the bar when it would not fit on the right.
            const int labelX = x + bandWidth + lw < w ? x + bandWidth : x - lw;
            g.drawText (juce::String (i + 1), labelX, top + 1, lw, lh, topLeft, true);
        }
    }

    g.setColour (divisorColour);
    g.fillRect (0, (int) cornerRadius, w, 1);
    g.fillRect (0, gb, w, 1);
}

juce::Path WaveDisplayer::createWavePath() const
{
    juce::Path path;
    const auto w = (float) getWidth(), h = (float) getHeight();
    for (float x = 0.0f; x < w; x += 0.5f)
    {
        // The cosine is flipped because y grows downward: at height 100 and amplitude 1 the curve
        // starts at 10 and reaches 90 half a period later.
        const float y = h - ((h / 2.0f - 10.0f) * amplitude * std::cos (juce::MathConstants<float>::twoPi * frequency * x / w) + h / 2.0f);
        if (x == 0.0f)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    return path;
}

void WaveDisplayer::paint (juce::Graphics& g)
{
    g.setColour (waveColour);
    g.strokePath (createWavePath(), juce::PathStrokeType (1.0f));
}

} // namespace Zo::Pim
