#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace Zo::Pim
{

/** An iterated box blur as a component effect or on an image in place; each
    window sum is the difference of two running sums, so the cost does not
    grow with the radius. ARGB, RGB and single-channel images; the alpha
    channel is multiplied by the gain in every vertical pass. The window
    tables survive between calls: one instance must not serve two threads. */
class BlurEffect : public juce::ImageEffectFilter
{
public:
    explicit BlurEffect (int radius);

    /** Values below 1 run one pass. */
    void setIterations (int newPasses) noexcept { passes = newPasses; }
    void setRadius (float newRadius) noexcept { radius = juce::roundToInt (newRadius); }
    void setGain (float newGain) noexcept { gain = newGain; }
    int getRadius() const noexcept { return radius; }
    int getIterations() const noexcept { return juce::jmax (1, passes); }

    /** Radius 0 or an unknown pixel format leaves the image as it is. */
    void blur (juce::Image& image);

    void applyEffect (juce::Image& sourceImage, juce::Graphics& destContext, float scaleFactor, float alpha) override;

private:
    struct Windows
    {
        std::vector<int> first, last;
        std::vector<float> reciprocal;
        void build (int length, int radius);
    };

    int passes = 2;
    int radius;
    float gain = 1.0f;
    Windows columns, rows;
    int cachedRadius = -1, cachedWidth = 0, cachedHeight = 0, cachedPixelStride = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlurEffect)
};

} // namespace Zo::Pim
