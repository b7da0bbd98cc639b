/*
 * Gives layout elements their widgets: a wrapper holds its widget by value, and getComponent lends
 * out a pointer that is good only as long as the wrapper lives. The constructor sets the widget up
 * from its element, and valueTreePropertyChanged keeps it in step with later edits of the
 * element's node. Several wrappers share their name with the widget, so the members are written
 * Zo::Pim:: in full; a bare Pim:: here would mean this namespace.
 */
#pragma once

#include "toolkit/layout/WrapperBase.h"
#include "toolkit/widgets/buttons/SlicerButton.h"
#include "toolkit/widgets/meters/AnalogMeter.h"
#include "toolkit/widgets/meters/DelayGraph.h"
#include "toolkit/widgets/meters/LambdaMeter.h"
#include "toolkit/widgets/meters/LedMeterPeak.h"
#include "toolkit/widgets/meters/MeterPeak.h"
#include "toolkit/widgets/meters/TunerOscilloscope.h"
#include "toolkit/widgets/sliders/SlicerSlider.h"

namespace Zo::PimLayout::Wrappers::Pim
{

/** "PimAnalogMeter": a needle meter on the unit scale, shaped by the
    element's points, needle, shadow, blur and overlay picture. */
class AnalogMeter : public Base
{
public:
    AnalogMeter (juce::ValueTree element, ResourceManager* resourceManager);
    ~AnalogMeter() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &meter; }

private:
    Zo::Pim::AnalogMeter meter;
};

/** "PimLedMeterPeak": a bar of LED pictures, always from the image cache. */
class LedMeterPeakWrapper : public Base
{
public:
    LedMeterPeakWrapper (juce::ValueTree element, ResourceManager* resourceManager);
    ~LedMeterPeakWrapper() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &meter; }

private:
    Zo::Pim::LedMeterPeak meter;
};

/** "PimMeterPeak": a peak meter on the unit scale with the default look,
    or the custom factory's painter that "LookAndFeel" selects. */
class MeterPeak : public Base
{
public:
    MeterPeak (juce::ValueTree element, ResourceManager* resourceManager);
    ~MeterPeak() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &meter; }

private:
    // Declared before the meter, which refers to it: members are destroyed in reverse order, so
    // the look outlives its user.
    Zo::Pim::DefaultMeterPeakLookAndFeel defaultLookAndFeel;
    Zo::Pim::MeterPeak meter { 0, 0 };
    // Starts as an invalid tree and is passed to applyPaintIndex whenever "LookAndFeel" changes;
    // this class does not read it itself.
    juce::ValueTree paintModifierNode;
};

/** "PimLambdaMeter": a meter painted by the selected painter. */
class LambdaMeter : public Base
{
public:
    LambdaMeter (juce::ValueTree element, ResourceManager* resourceManager);
    ~LambdaMeter() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &meter; }

private:
    Zo::Pim::LambdaMeter meter { {} };
    // Plays the same part as MeterPeak's paintModifierNode, for the index in "PaintFunction".
    juce::ValueTree paintModifierNode;
};

// Follows a single property of its own, the wave colour; other changes are left to Base.
class TunerOscilloscope : public Base
{
public:
    TunerOscilloscope (juce::ValueTree element, ResourceManager* resourceManager);
    ~TunerOscilloscope() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &display; }

private:
    Zo::Pim::TunerOscilloscope display;
};

// Reacts to the same property as TunerOscilloscope but holds a different display widget, and
// shares no code with it beyond Base.
class TunerSeismograph : public Base
{
public:
    TunerSeismograph (juce::ValueTree element, ResourceManager* resourceManager);
    ~TunerSeismograph() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &display; }

private:
    Zo::Pim::TunerSeismograph display;
};

// Number and width of the bands reach the slider as a pair, followed by a repaint; the colours and
// the rectangle step go one at a time.
class SlicerSlider : public Base
{
public:
    SlicerSlider (juce::ValueTree element, ResourceManager* resourceManager);
    ~SlicerSlider() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &slider; }

private:
    Zo::Pim::SlicerSlider slider;
};

// Passes its properties on one by one, so the order in which an element's values are set makes no
// difference to what is sent.
class SlicerButton : public Base
{
public:
    SlicerButton (juce::ValueTree element, ResourceManager* resourceManager);
    ~SlicerButton() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &buttons; }

private:
    Zo::Pim::SlicerButton buttons;
};

// Corner radius and band width travel together, the four colours singly.
class DelayGraph : public Base
{
public:
    DelayGraph (juce::ValueTree element, ResourceManager* resourceManager);
    ~DelayGraph() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &graph; }

private:
    Zo::Pim::DelayGraph graph;
};

// Hands the display a colour and two parameter ids as text; the wrapper itself connects to no
// parameter.
class WaveDisplayer : public Base
{
public:
    WaveDisplayer (juce::ValueTree element, ResourceManager* resourceManager);
    ~WaveDisplayer() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &display; }

private:
    Zo::Pim::WaveDisplayer display;
};

} // namespace Zo::PimLayout::Wrappers::Pim
