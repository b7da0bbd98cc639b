/*
 * Runs the level test page: a play button starts and stops the test, a timer shows the microphone
 * level, and a stored result switches the page to its done state. On each tick updateLevelView
 * reads the processor and sets the meter, the OK label and the progress circle. When LevelTestIsOK
 * changes, levelTestResultChanged either fades from the test widgets to the done button or brings
 * the test widgets back at once, and enables "Next" to match. The timers and the result function
 * call back into the page, so the destructor stops them first.
 */
#include "analysis/app/steps/LevelTestingComponent.h"

#include "analysis/app/AnalysisContext.h"
#include "analysis/app/steps/ListeningAreaSelectionComponent.h"
#include "common/state/AnalysisIds.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/layout/LambdaComponent.h"
#include "toolkit/widgets/meters/LambdaMeter.h"

#include <cmath>

namespace Zo::Products::Qel3::Analysis::Steps
{
namespace Keys = Common::State::AnalysisIds;

namespace
{
    const juce::Colour doneGreen { 0xff549152 };

    // The radii stay 1.5 short of the edge so that the 3 pixel stroke fits: a width of 43 gives a
    // radius of 20 around 21.5, and the stroke ends at 43. A progress of 0.25 draws a quarter turn
    // clockwise from the top.
    void paintProgressCircle (juce::Graphics& g, int width, int height, float progress)
    {
        const auto rx = (float) juce::jmax (width - 3, 0) / 2.0f, ry = (float) juce::jmax (height - 3, 0) / 2.0f;
        juce::Path arc;
        arc.addCentredArc (rx + 1.5f, ry + 1.5f, rx, ry, 0.0f, 0.0f, progress * juce::MathConstants<float>::twoPi, true);
        g.setColour (juce::Colour (0xff80cd38));
        g.strokePath (arc, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
} // namespace

// The 20 dB from -30 to -10, the span isInsideWindow accepts, take a third of the scale (0.583 to
// 0.917); the 40 dB below them share the first 58 percent.
Pim::MeterScale LevelTestingComponent::makeMeterScale()
{
    Pim::MeterScale scale (-70.0, 0.0);
    scale.addPoint (-70.0, 0.0);
    scale.addPoint (-30.0, 0.5833332);
    scale.addPoint (-10.0, 0.916573912);
    scale.addPoint (0.0, 1.0);
    return scale;
}

// The bounds are the linear levels of -30 dB and -10 dB, both excluded: 0.1 (-20 dB) is inside,
// 0.5 (about -6 dB) is too loud.
bool LevelTestingComponent::isInsideWindow (float level) noexcept { return level > 0.031622775f && level < 0.31622776f; }

LevelTestingComponent::LevelTestingComponent (AnalysisContext& c) : Qel3WizardStepComponent (c, findWizardStep ("LevelTesting"))
{
    levelTimer.setInterval (33);

    if (auto* play = findWidget<Pim::LambdaButton> ("Playbutton"))
        getWidgetController().bindButton (
            play, Keys::IsPlayingTest,
            [] (Pim::LambdaButton* b, const juce::var& v) { b->setToggleState ((bool) v, juce::dontSendNotification); },
            [this] (Pim::LambdaButton*, const juce::var& v) { return toggleLevelTest (v); });

    if (auto* meter = findWidget<Pim::LambdaMeter> ("MicLevelMeter"))
    {
        meter->setValueMapping (makeMeterScale());
        levelTimer.setCallback ([this] { updateLevelView(); });
        levelTimer.attachTo (getContext().getTimer());
        levelTimer.start();
        updateLevelView(); // from the first paint on, not from a full meter
    }

    if (auto* done = findWidget<Pim::LambdaButton> ("DoneLevel"))
        if (auto loaded = getContext().loadDrawable ("SVG/Done.svg"))
        {
            loaded->replaceColour (juce::Colours::black, doneGreen);
            // The button takes the drawing over and the paint function only borrows the pointer,
            // so both must stay on the same button.
            auto* drawing = loaded.release();
            done->addOwnedDrawable (drawing);
            done->setPaintFunction ([this, drawing] (Pim::LambdaButton* b, juce::Graphics& g) {
                const int w = b->getWidth(), h = b->getHeight();
                // The bottom 22 pixels are for the text: a height of 100 leaves 78 for the
                // drawing, and below 22 the text gets it all.
                const int upper = juce::jmax (h - 22, 0);
                drawing->drawWithin (g, juce::Rectangle<int> (0, 0, w, upper).toFloat(), juce::RectanglePlacement::centred, 1.0f);
                g.setColour (doneGreen);
                g.setFont (getContext().getRegularFont().withHeight (20.0f));
                g.drawText ("DONE", juce::Rectangle<int> (0, upper, w, h - upper), juce::Justification::centredBottom, true);
            });
            done->repaint();
        }

    placeRoomCanvas (*this);

    fadeAnimator.setDuration (0.25);
    fadeAnimator.getTimer().attachTo (getContext().getTimer());
    fadeAnimator.setEasing (easeInOutQuad);
    fadeAnimator.setValueFunction ([this] (double x) { fadeToDone (x); });

    // Attached after the tween is set up, because the callback uses the tween.
    resultFunction.setCallback ([this] { levelTestResultChanged(); });
    resultFunction.setKeys ({ Keys::LevelTestIsOK });
    resultFunction.attachTo (&getWidgetController(), true);
}

LevelTestingComponent::~LevelTestingComponent()
{
    levelTimer.stop();
    fadeAnimator.getTimer().stop();
    resultFunction.detach();
}

// Gets the current playing state and returns the new one: true only when a start was sent to the
// processor with a device running.
juce::var LevelTestingComponent::toggleLevelTest (const juce::var& playing)
{
    auto& engine = getContext().getEngine();
    if ((bool) playing)
    {
        engine.getProcessor().stopLevelTest();
        return false;
    }

    // Without a running device nothing would ever answer the start: the
    // button would claim a test forever.
    engine.restartIfRateChanged();
    if (engine.getDeviceRate() <= 0.0)
        return false;
    engine.getProcessor().startLevelTest();
    return true;
}

// Entries are null where the panel lacks a widget, so callers check each one.
juce::Array<juce::Component*> LevelTestingComponent::testWidgets() const
{
    juce::Array<juce::Component*> widgets;
    widgets.add (findWidget<Pim::LambdaMeter> ("MicLevelMeter"));
    widgets.add (findWidget<juce::Label> ("InputLabel"));
    widgets.add (findWidget<Pim::LambdaComponent> ("CorrectStart"));
    widgets.add (findWidget<juce::Label> ("CorrectLabel"));
    widgets.add (findWidget<Pim::LambdaComponent> ("CorrectEnd"));
    return widgets;
}

void LevelTestingComponent::updateLevelView()
{
    auto* meter = findWidget<Pim::LambdaMeter> ("MicLevelMeter");
    if (meter == nullptr)
        return;
    auto& processor = getContext().getEngine().getProcessor();
    const auto level = processor.getInputLevel();
    meter->setValue (std::log (level) * 8.685889f);

    const bool inside = isInsideWindow (level);
    auto* okLabel = findWidget<juce::Label> ("OKLabel");
    auto* circle = findWidget<Pim::LambdaComponent> ("TestProgressCircle");
    if (okLabel != nullptr)
        okLabel->setVisible (inside);
    if (circle != nullptr)
    {
        circle->setVisible (inside);
        // Read once per tick and captured by value, so a repaint between ticks draws the same arc.
        const auto p = processor.getLevelTestProgress();
        circle->setPaintFunction ([p] (Pim::LambdaComponent* c, juce::Graphics& g) { paintProgressCircle (g, c->getWidth(), c->getHeight(), p); });
        circle->repaint();
    }
}

void LevelTestingComponent::levelTestResultChanged()
{
    const bool ok = (bool) getContext().getRootNode().getProperty (Keys::LevelTestIsOK);
    // Ends a running fade without calling its finished function, so an earlier result cannot be
    // applied after this one.
    fadeAnimator.jumpTo (1.0);
    fadeAnimator.setFinishedFunction ([this, ok] { applyDoneState (ok); });
    if (ok)
    {
        // Made visible before the fade, or its rising alpha would not be seen until applyDoneState
        // runs at the end.
        if (auto* done = findWidget<Pim::LambdaButton> ("DoneLevel"))
            done->setVisible (true);
        fadeAnimator.start (0.0, 1.0);
    }
    else
    {
        applyDoneState (false);
    }

    if (auto* next = getNextButton())
        next->setEnabled (ok);
}

void LevelTestingComponent::fadeToDone (double x)
{
    const auto fadingOut = (float) (1.0 - x);
    for (auto* widget : testWidgets())
        if (widget != nullptr)
            widget->setAlpha (fadingOut);
    if (auto* okLabel = findWidget<juce::Label> ("OKLabel"))
        okLabel->setAlpha (fadingOut);
    if (auto* circle = findWidget<Pim::LambdaComponent> ("TestProgressCircle"))
        circle->setAlpha (fadingOut);
    if (auto* done = findWidget<Pim::LambdaButton> ("DoneLevel"))
        done->setAlpha ((float) x);
}

void LevelTestingComponent::applyDoneState (bool ok)
{
    for (auto* widget : testWidgets())
        if (widget != nullptr)
        {
            // Alpha returns to full because the fade left it at 0; from here visibility alone
            // hides these widgets.
            widget->setVisible (! ok);
            widget->setAlpha (1.0f);
        }
    // updateLevelView sets this label's visibility on every tick, so the done state hides it by
    // alpha instead.
    if (auto* okLabel = findWidget<juce::Label> ("OKLabel"))
        okLabel->setAlpha (ok ? 0.0f : 1.0f);
    if (auto* circle = findWidget<Pim::LambdaComponent> ("TestProgressCircle"))
    {
        circle->setVisible (! ok);
        circle->setAlpha (1.0f);
    }
    if (auto* done = findWidget<Pim::LambdaButton> ("DoneLevel"))
    {
        done->setVisible (ok);
        done->setAlpha (1.0f);
    }
}

// The constructor places the canvas once; this places it again each time the page becomes visible,
// and hiding the page does nothing.
void LevelTestingComponent::visibilityChanged()
{
    if (isVisible())
        placeRoomCanvas (*this);
}
} // namespace Zo::Products::Qel3::Analysis::Steps
