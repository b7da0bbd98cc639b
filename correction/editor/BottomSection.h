#pragma once

#include "common/gui/binding/ValueTreeWidgetController.h"
#include "toolkit/core/MeterScale.h"
#include "toolkit/core/Timer.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/layout/LambdaComponent.h"
#include "toolkit/widgets/meters/LambdaMeter.h"
#include "toolkit/widgets/sliders/LambdaSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace Zo::PimLayout::Interface
{
class Builder;
}

namespace Zo::Products::Qel3::Correction::Engine
{
class CorrectionContext;
}

namespace Zo::Products::Qel3::Correction::Components
{

/** The strip along the bottom of the editor: correction on/off, filter
    phase, meter tap, the trim knob with the largest allowable trim marked,
    the output meters in three modes (peak with hold and clip lights, RMS,
    short-term loudness with dynamic range) with their readouts and dB
    scales, and the pictures of the monitor model the measurement was made
    with. Its look comes from "BottomSection.xml"; missing widgets are
    skipped, and without the full set of meter widgets the meters stay still.

    The meters are read from the processor's analyser engine on the editor's
    60 Hz clock, the readouts on their own 500 ms timer. Built while the
    editor is registered with the context. Message thread only. */
class BottomSection : public juce::Component
{
public:
    explicit BottomSection (Engine::CorrectionContext& context);
    ~BottomSection() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** -50..+5 dB onto the meter length, with more room near the top. */
    static Pim::MeterScale makeMeterScale();
    /** The level of a linear amplitude in dB, not below -100. */
    static float toDecibels (float amplitude) noexcept;

    /** One number of a dB scale and the box it is centred in. */
    struct ScaleLabel
    {
        juce::String text;
        juce::Rectangle<float> area;
    };
    /** The numbers of a scale over a meter that wide, left to right, in the
        scale's coordinates (the meter starts 15 px in); top is the boxes'. */
    static std::vector<ScaleLabel> scaleLabels (float meterWidth, float top);

    /** Null when the pack has no panel. */
    PimLayout::Interface::Builder* getBuilder() const noexcept { return builder.get(); }
    Pim::Timer& getMeterTimer() noexcept { return meterTimer; }
    Pim::Timer& getReadoutTimer() noexcept { return readoutTimer; }
    Pim::LambdaComponent& getUpperScale() noexcept { return upperScale; }
    Pim::LambdaComponent& getLowerScale() noexcept { return lowerScale; }

private:
    struct Meters
    {
        Pim::LambdaMeter *left = nullptr, *right = nullptr, *tickLeft = nullptr, *tickRight = nullptr, *dynamicRange = nullptr;
        Pim::LambdaButton *clipLeft = nullptr, *clipRight = nullptr;
        juce::Label *readoutLeft = nullptr, *readoutRight = nullptr;
    };

    void showSpeaker();
    void showTrimLimit();
    void setMeterMode();
    void paintScale (juce::Graphics& g, const Pim::LambdaComponent& scale, bool ticksAtBottom) const;

    Engine::CorrectionContext& context;
    std::unique_ptr<PimLayout::Interface::Builder> builder;
    Pim::Timer meterTimer;
    Pim::Timer readoutTimer;
    Pim::LambdaComponent upperScale;
    Pim::LambdaComponent lowerScale;
    std::unique_ptr<Common::State::ValueTreeWidgetController> controller;

    Pim::MeterScale meterScale = makeMeterScale();
    Meters meters;
    Pim::LambdaSlider* trimKnob = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomSection)
};

} // namespace Zo::Products::Qel3::Correction::Components
