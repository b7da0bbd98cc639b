/*
 * Fills the panel under the editor with widgets that a builder creates from an XML layout, and
 * ties them to properties of the context's state tree. Buttons, trim knob and combo box are bound
 * through the controller, while the speaker pictures, trim limit and meter mode are redrawn by
 * update functions when their property changes. Choosing a meter mode replaces the callbacks of
 * two timers, one moving the bars and one rewriting the numbers, both reading the processor's
 * analyser. The dB scales are painted by this code from the same mapping the meters use, so bars,
 * ticks and labels line up.
 */
#include "correction/editor/BottomSection.h"
#include "common/state/CorrectionIds.h"
#include "common/state/MonitorModelCatalogue.h"
#include "common/state/ValueTexts.h"
#include "correction/editor/AudioProcessorEditor.h"
#include "correction/editor/SectionSupport.h"
#include "correction/engine/analyser/RtaEngine.h"
#include "correction/engine/CorrectionContext.h"

#include <cmath>

namespace Zo::Products::Qel3::Correction::Components
{
namespace Keys = Common::State::CorrectionIds;

namespace
{
    const juce::Identifier labelText ("LabelText");
    const juce::Identifier limitValue1 ("LimitValue1"), limitValue2 ("LimitValue2");
    const juce::Identifier trimPainter ("LambdaSliderPainterQel3");

    // Extra width on each side of a meter, so that the labels centred on its two end values, -50
    // and +5, have room.
    constexpr float scaleSide = 15.0f;
    constexpr int scaleHeight = 28;
    // Silence arrives from toDecibels as -100, which is below readoutFloor.
    constexpr float readoutFloor = -90.0f, loudnessFloor = -144.0f;

    juce::String readout (float decibels) { return Common::State::formatDecibels (decibels, 1, readoutFloor, false, false); }

    // Sends no notification, so a refreshed number is not taken for an edit of the label.
    void setText (juce::Label* label, const juce::String& text) { label->setText (text, juce::dontSendNotification); }

    void paintFitted (juce::Graphics& g, const juce::Image& image, const juce::Component& c, bool mirrored)
    {
        const auto area = c.getLocalBounds().toFloat();
        auto transform = juce::RectanglePlacement (juce::RectanglePlacement::centred).getTransformToFit (image.getBounds().toFloat(), area);
        // Flips about the centre of the component, so the mirrored picture stays inside the same
        // area.
        if (mirrored)
            transform = transform.followedBy (juce::AffineTransform::scale (-1.0f, 1.0f, area.getCentreX(), area.getCentreY()));
        g.drawImageTransformed (image, transform, false);
    }
} // namespace

Pim::MeterScale BottomSection::makeMeterScale()
{
    // After the range come pairs of dB value and proportion of the meter's width. The spacing is
    // uneven: -50 to -40 takes a tenth of the width, each 5 dB step from -30 to -5 also takes a
    // tenth, and the last 10 dB up to +5 take three tenths.
    return Pim::MeterScale { -50.0, 5.0, -50.0, 0.0, -40.0, 0.1, -30.0, 0.2, -25.0, 0.3, -20.0, 0.4, -15.0, 0.5, -10.0, 0.6, -5.0, 0.7, 5.0, 1.0 };
}

float BottomSection::toDecibels (float amplitude) noexcept
{
    // Zero, negative and NaN amplitudes all fail the comparison and give -100, so the logarithm
    // never sees them. An amplitude of 0.5 gives about -6 dB, and 0.000001 would give -120 but is
    // held at -100.
    return amplitude > 0.0f ? std::max (20.0f * std::log10 (amplitude), -100.0f) : -100.0f;
}

BottomSection::BottomSection (Engine::CorrectionContext& c) : context (c)
{
    // Comes before the builder because every binding below goes through this controller.
    controller = std::make_unique<Common::State::ValueTreeWidgetController> (openEditorQueue (context), context.getRootNode());
    builder = context.createPanelBuilder (this, "BottomSection.xml");
    if (builder == nullptr)
        return;
    builder->build();

    controller->addUpdateFunction ({ Keys::CorrectionSpeaker }, [this] { showSpeaker(); });

    const auto* b = builder.get();
    if (auto* button = findWidget<Pim::LambdaButton> (b, "CorrectionButton"))
        controller->bindToggleButton (button, Keys::CorrectionEnabled);
    if (auto* button = findWidget<Pim::LambdaButton> (b, "MinimumButton"))
        controller->bindRadioButton (button, Keys::PhaseType, "Natural");
    if (auto* button = findWidget<Pim::LambdaButton> (b, "LinearButton"))
        controller->bindRadioButton (button, Keys::PhaseType, "Linear");
    if (auto* button = findWidget<Pim::LambdaButton> (b, "PreButton"))
        controller->bindCycleButton (button, Keys::MeterPreOrPost);
    if ((trimKnob = findWidget<Pim::LambdaSlider> (b, "TrimKnob")) != nullptr)
        bindSliderAndLabel (*controller, trimKnob, Keys::Trim);
    if (auto* combo = findWidget<juce::ComboBox> (b, "Peak"))
        controller->bindComboBox (combo, Keys::MeterType);

    // Registered only when the knob exists, because showTrimLimit uses it without a check.
    if (trimKnob != nullptr)
        controller->addUpdateFunction ({ Keys::MaxAllowableTrim }, [this] { showTrimLimit(); });

    meters.left = findWidget<Pim::LambdaMeter> (b, "MeterL");
    meters.right = findWidget<Pim::LambdaMeter> (b, "MeterR");
    meters.tickLeft = findWidget<Pim::LambdaMeter> (b, "MeterTickL");
    meters.tickRight = findWidget<Pim::LambdaMeter> (b, "MeterTickR");
    meters.dynamicRange = findWidget<Pim::LambdaMeter> (b, "DRMeter");
    meters.clipLeft = findWidget<Pim::LambdaButton> (b, "LButton");
    meters.clipRight = findWidget<Pim::LambdaButton> (b, "RButton");
    meters.readoutLeft = findWidget<juce::Label> (b, "MeterLValLabel");
    meters.readoutRight = findWidget<juce::Label> (b, "MeterRValLabel");
    // The timer callbacks and setMeterMode use these eight widgets unchecked, so one missing
    // widget turns metering off as a whole: no scales, no mode updates, no timers started. The
    // dynamic range meter is left out of the test and is checked wherever it is used.
    if (meters.left == nullptr || meters.right == nullptr || meters.tickLeft == nullptr || meters.tickRight == nullptr
        || meters.clipLeft == nullptr || meters.clipRight == nullptr || meters.readoutLeft == nullptr || meters.readoutRight == nullptr)
    {
        meters = {};
        return;
    }

    // A click on either area clears both clip lights. The peak callback only ever switches them
    // on, so a clip stays lit until then.
    for (const auto* id : { "Fakebutton", "Fakebutton2" })
        if (auto* area = findWidget<Pim::LambdaButton> (b, id))
            area->setClickFunction ([this] (Pim::LambdaButton*) {
                meters.clipLeft->setToggleState (false, juce::dontSendNotification);
                meters.clipRight->setToggleState (false, juce::dontSendNotification);
            });

    // The scales are placed once from the built layout: the upper one above the left meter, the
    // lower one below the right. With a meter at x 100 and 400 wide, a scale starts at 85 and is
    // 430 wide, so its local x of 15 falls on the meter's left edge.
    const auto top = meters.left->getBounds(), bottom = meters.right->getBounds();
    upperScale.setBounds (top.getX() - (int) scaleSide, top.getY() - scaleHeight, top.getWidth() + 2 * (int) scaleSide, scaleHeight);
    lowerScale.setBounds (bottom.getX() - (int) scaleSide, bottom.getBottom(), bottom.getWidth() + 2 * (int) scaleSide, scaleHeight);
    upperScale.setPaintFunction ([this] (Pim::LambdaComponent* s, juce::Graphics& g) { paintScale (g, *s, true); });
    lowerScale.setPaintFunction ([this] (Pim::LambdaComponent* s, juce::Graphics& g) { paintScale (g, *s, false); });
    for (auto* scale : { &upperScale, &lowerScale })
    {
        // Lets clicks through to whatever lies under the scales.
        scale->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (scale);
    }

    for (auto* meter : { meters.left, meters.right, meters.dynamicRange, meters.tickLeft, meters.tickRight })
        if (meter != nullptr)
        {
            meter->setValueMapping (meterScale);
            meter->setValue (-50.0f);
        }

    controller->addUpdateFunction ({ Keys::MeterType }, [this] { setMeterMode(); });

    // The bars follow the editor's shared clock, while the numbers change at an interval of their
    // own.
    if (auto* editor = context.getEditor())
        meterTimer.attachTo (editor->getTimer());
    meterTimer.start();
    readoutTimer.setInterval (500);
    readoutTimer.start();
}

BottomSection::~BottomSection()
{
    // The callbacks capture this object and use its widgets, so both timers stop before anything
    // is torn down. The controller goes next, while the widgets and builder that its bindings and
    // update functions use still exist.
    meterTimer.stop();
    readoutTimer.stop();
    controller.reset();
}

void BottomSection::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (27, 27, 27));
}

//==============================================================================
void BottomSection::showSpeaker()
{
    auto* left = findWidget<Pim::LambdaComponent> (builder.get(), "SpeakerL");
    auto* right = findWidget<Pim::LambdaComponent> (builder.get(), "SpeakerR");
    if (left == nullptr || right == nullptr)
        return;

    const auto id = Common::State::parseSpeakerId (context.getRootNode().getProperty (Keys::CorrectionSpeaker).toString());
    const auto image = context.getImageLoader().getImage (Common::State::findMonitorModel (id).imagePath);
    // Without a valid image the previous pictures stay in place.
    if (! image.isValid())
        return;
    // Left and right face each other, as the monitors stand.
    left->setPaintFunction ([image] (Pim::LambdaComponent* s, juce::Graphics& g) { paintFitted (g, image, *s, true); });
    // The lambda holds its own handle to the image, so the pixels stay alive for as long as the
    // paint function does.
    right->setPaintFunction ([image] (Pim::LambdaComponent* s, juce::Graphics& g) { paintFitted (g, image, *s, false); });
    left->repaint();
    right->repaint();
}

void BottomSection::showTrimLimit()
{
    // A property that is not set converts to 0, which puts both limit values at 0 dB.
    const auto limit = static_cast<double> (context.getRootNode().getProperty (Keys::MaxAllowableTrim));
    auto painter = builder->getChildNode ("TrimKnob", trimPainter);
    if (painter.isValid())
    {
        // Written without an undo manager, so a moving limit adds no undo steps.
        painter.setProperty (limitValue1, limit, nullptr);
        painter.setProperty (limitValue2, 0.0, nullptr);
    }
    // Ctrl-click returns to the largest trim that cannot clip, not to the
    // key's default of 0 dB.
    if (auto* reset = controller->getCtrlClickReset (trimKnob))
        reset->setResetValue (limit);
    trimKnob->repaint();
}

void BottomSection::setMeterMode()
{
    // Any value other than "Peak" and "LUFSAndDR", including an empty one, is shown as RMS.
    const auto mode = context.getRootNode().getProperty (Keys::MeterType).toString();
    const bool peak = mode == "Peak", loudness = mode == "LUFSAndDR";

    for (auto* c : std::initializer_list<juce::Component*> { meters.tickLeft, meters.tickRight, meters.clipLeft, meters.clipRight })
        c->setVisible (peak);
    // In loudness mode the dynamic range meter takes over from the left bar, while the right bar
    // stays and shows the loudness.
    meters.left->setVisible (! loudness);
    meters.right->setVisible (true);
    if (meters.dynamicRange != nullptr)
        meters.dynamicRange->setVisible (loudness);

    if (auto node = builder->getNode ("LLabel"); node.isValid())
        node.setProperty (labelText, loudness ? "DR" : "L", nullptr);
    if (auto node = builder->getNode ("RLabel"); node.isValid())
        node.setProperty (labelText, loudness ? "LUFS" : "R", nullptr);

    auto* rta = context.getProcessor() != nullptr ? context.getProcessor()->getRtaEngine() : nullptr;
    if (rta == nullptr)
    {
        // Without an analyser the old callbacks are dropped, so neither timer goes on using an
        // engine pointer captured earlier.
        meterTimer.setCallback ({});
        readoutTimer.setCallback ({});
        return;
    }

    if (peak)
    {
        // The callbacks keep a raw pointer to the analyser, which must therefore outlive them or
        // be replaced by another call of this method.
        meterTimer.setCallback ([this, rta] {
            // Each level is read once per tick, so the clip test and the bar work on the same
            // value.
            const auto pL = toDecibels (rta->getPeakMeterL().readLevel()), pR = toDecibels (rta->getPeakMeterR().readLevel());
            // Lights only above full scale: an amplitude of exactly 1.0 gives 0 dB and does not
            // count, 1.01 gives about 0.09 dB and does.
            if (pL > 0.0f)
                meters.clipLeft->setToggleState (true, juce::dontSendNotification);
            if (pR > 0.0f)
                meters.clipRight->setToggleState (true, juce::dontSendNotification);
            meters.left->setValue (pL);
            meters.right->setValue (pR);
            meters.tickLeft->setValue (toDecibels (rta->getPeakMeterL().getPeakHold()));
            meters.tickRight->setValue (toDecibels (rta->getPeakMeterR().getPeakHold()));
        });
        readoutTimer.setCallback ([this, rta] {
            // Shows the held peak, the value marked by the tick, not the momentary level of the
            // bar.
            setText (meters.readoutLeft, readout (toDecibels (rta->getPeakMeterL().getPeakHold())));
            setText (meters.readoutRight, readout (toDecibels (rta->getPeakMeterR().getPeakHold())));
        });
    }
    else if (! loudness)
    {
        meterTimer.setCallback ([this, rta] {
            meters.left->setValue (toDecibels (rta->getRmsMeterL().getRms()));
            meters.right->setValue (toDecibels (rta->getRmsMeterR().getRms()));
        });
        readoutTimer.setCallback ([this, rta] {
            setText (meters.readoutLeft, readout (toDecibels (rta->getRmsMeterL().getRms())));
            setText (meters.readoutRight, readout (toDecibels (rta->getRmsMeterR().getRms())));
        });
    }
    else
    {
        meterTimer.setCallback ([this, rta] {
            auto& range = rta->getDynamicRangeMeter();
            if (meters.dynamicRange != nullptr)
            {
                meters.dynamicRange->setValue (toDecibels (range.getRms()));
                meters.dynamicRange->setSecondValue (toDecibels (range.getPeak()));
            }
            // The loudness goes to the meter without toDecibels, as it is already on a logarithmic
            // scale.
            meters.right->setValue (rta->getLoudnessMeter().getShortTermLoudness (loudnessFloor));
        });
        readoutTimer.setCallback ([this, rta] {
            // A difference in dB rather than a level, so it is formatted directly, without the
            // floor of readout.
            setText (meters.readoutLeft, juce::String (rta->getDynamicRangeMeter().getDynamicRangeDb(), 1));
            setText (meters.readoutRight, readout (rta->getLoudnessMeter().getShortTermLoudness (loudnessFloor)));
        });
    }
}

void BottomSection::paintScale (juce::Graphics& g, const Pim::LambdaComponent& scale, bool ticksAtBottom) const
{
    const auto H = (float) scale.getHeight();
    // Both scales take their width from the left meter, so the two meters must be equally wide.
    // The width remains valid while that meter is hidden.
    const auto L = (float) meters.left->getWidth();
    const auto x = [this, L] (double v) { return L * (float) meterScale.valueToProportion (v) + scaleSide; };

    g.setColour (juce::Colour (179, 179, 179));
    const auto tick = [&] (double v, bool major) {
        // Ticks stop 3 pixels short of the edge next to the meter, so a major one is 6.5 pixels
        // long and a minor one 4.
        const auto length = major ? 9.5f : 7.0f;
        if (ticksAtBottom)
            g.drawLine (x (v), H - length, x (v), H - 3.0f, 0.666f);
        else
            g.drawLine (x (v), 3.0f, x (v), length, 0.666f);
    };
    const auto whole = [] (double q) { return q == std::floor (q); };
    // Ticks thin out as the scale gets denser: every 0.5 dB here, then 1 dB, then 2 dB. All three
    // steps are exact in binary, so the loops reach their end values and the test for whole
    // quotients is reliable. Major ticks here are -5, 0 and +5.
    for (double v = -5.0; v <= 5.0; v += 0.5)
        tick (v, whole (v / 5.0));
    // Ends at -6 because the loop above has already drawn -5; the next one ends at -32 for the
    // same reason.
    for (double v = -30.0; v <= -6.0; v += 1.0)
        tick (v, whole (v / 5.0));
    for (double v = -50.0; v <= -32.0; v += 2.0)
        tick (v, whole (v / 10.0));

    g.setFont (context.getRegularFont().withHeight (11.0f));
    // The two tops mirror each other: with a height of 28 the label boxes span 6 to 20 and 8 to
    // 22, each 6 pixels from the edge away from the meter.
    for (const auto& label : scaleLabels (L, ticksAtBottom ? H - 22.0f : 8.0f))
        g.drawText (label.text, label.area, juce::Justification::centred, true);
}

std::vector<BottomSection::ScaleLabel> BottomSection::scaleLabels (float meterWidth, float top)
{
    // Builds its own scale, so the result depends on the arguments alone.
    const auto scale = makeMeterScale();
    std::vector<ScaleLabel> labels;
    for (const int v : { -50, -40, -30, -25, -20, -15, -10, -5, 0, 5 })
    {
        // Must use the same formula as the ticks in paintScale. For a width of 400, -10 dB lies at
        // 0.6, so x is 240 + 15 = 255 and the box runs from 230 to 280.
        const auto x = meterWidth * (float) scale.valueToProportion (v) + scaleSide;
        // Only values above zero get a plus sign; 0 stays bare and negative numbers bring their
        // own minus.
        labels.push_back ({ (v > 0 ? "+" : "") + juce::String (v), { x - 25.0f, top, 50.0f, 14.0f } });
    }
    return labels;
}

} // namespace Zo::Products::Qel3::Correction::Components
