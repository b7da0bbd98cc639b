/*
 * Draws a progress track with milestones and captions for the wizard. stepChanged sets a target,
 * the animator moves displayedProgress towards it, and paint draws the bar and discs from the
 * moving value. Captions go by the target instead, so they change colour at once and need one
 * repaint for each step rather than one for each frame. Milestones are kept sorted by position,
 * which the search for the current one relies on.
 */
#include "analysis/app/widgets/WizardProgressBar.h"

#include "analysis/app/AnalysisContext.h"
#include "analysis/engine/WizardSteps.h"

#include <algorithm>

namespace Zo::Products::Qel3::Analysis
{
namespace
{
    const juce::Colour trackColour (68, 68, 68);
    const juce::Colour reachedColour (242, 101, 34);
    const juce::Colour circleInside (27, 27, 27);
    const juce::Colour passedCaption (179, 179, 179);
} // namespace

WizardProgressBar::WizardProgressBar (AnalysisContext& c) : context (c)
{
    animator.getTimer().attachTo (context.getTimer());
    animator.setDuration (0.25);
    animator.setEasing ([] (double t) { return easeInOutQuad (t); });
    animator.setValueFunction ([this] (double value) {
        displayedProgress = (float) value;
        repaint();
    });
    doneIcon = context.loadDrawable ("SVG/DoneNoCircle.svg");
}

WizardProgressBar::~WizardProgressBar() = default;

void WizardProgressBar::setTrackWidth (int width)
{
    trackWidth = width;
    // The size of the component has not changed, so the captions must be laid out again by hand.
    resized();
    repaint();
}

void WizardProgressBar::addMilestone (float position, const juce::String& text)
{
    // On the heap because the paint function keeps a pointer to it: the vector may grow and be
    // sorted while the milestone stays at its address. That is also why label is still valid after
    // the move.
    auto milestone = std::make_unique<Milestone>();
    milestone->position = position;
    milestone->text = text;
    auto& label = milestone->label;
    // The caption is cached as an image, so a new colour shows only after the label itself is
    // repainted, as stepChanged does.
    label.setBufferedToImage (true);
    label.setInterceptsMouseClicks (false, false);
    label.setPaintFunction ([this, m = milestone.get()] (Pim::LambdaComponent*, juce::Graphics& g) { paintCaption (*m, g); });
    label.repaint();

    milestones.push_back (std::move (milestone));
    std::stable_sort (milestones.begin(), milestones.end(),
                      [] (const auto& a, const auto& b) { return a->position < b->position; });

    label.setVisible (true);
    addAndMakeVisible (label);
    resized();
}

int WizardProgressBar::indexOf (const Milestone& milestone) const
{
    for (size_t i = 0; i < milestones.size(); ++i)
        if (milestones[i].get() == &milestone)
            return (int) i;
    return -1;
}

void WizardProgressBar::stepChanged (WizardComponent&, const juce::Identifier& step)
{
    targetProgress = juce::jlimit (0.0f, 1.0f, findWizardStep (step).progress);

    currentMilestone = 0;
    // Looks from the end for the last milestone at or below the target: with 0, 0.5 and 1, a
    // target of 0.6 gives index 1. When none qualifies, index 0 stays.
    for (int i = (int) milestones.size(); --i >= 0;)
        if (milestones[(size_t) i]->position <= targetProgress)
        {
            currentMilestone = i;
            break;
        }

    for (auto& m : milestones)
        m->label.repaint();

    // Starts from what is on screen, so a step change in mid-animation causes no jump.
    animator.start (displayedProgress, targetProgress);
}

void WizardProgressBar::resized()
{
    if (milestones.empty())
        return;
    const float w = (float) getWidth(), h = (float) getHeight();
    const float left = (w - (float) trackWidth) * 0.5f;
    const float length = w - 2.0f * left;
    for (auto& m : milestones)
    {
        // Centres the 200 wide label on its milestone. A width of 600 with a track of 500 gives
        // left 50, so position 0.5 lies at 300 and the label starts at 200.
        const int x = juce::roundToInt (length * m->position + left) - 100;
        const int y = (int) (h - 41.4995f) - 25;
        m->label.setBounds (x, y, 200, 50);
    }
}

void WizardProgressBar::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float left = (w - (float) trackWidth) * 0.5f;
    const float length = w - 2.0f * left;
    const float right = w - left;
    const float y = h - 10.6665f;
    const juce::PathStrokeType stroke (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded);

    juce::Path track;
    track.startNewSubPath (left, y);
    track.lineTo (right, y);
    g.setColour (trackColour);
    g.strokePath (track, stroke);

    juce::Path progress;
    progress.startNewSubPath (left, y);
    progress.lineTo (left + length * displayedProgress, y);
    g.setColour (reachedColour);
    g.strokePath (progress, stroke);

    for (const auto& m : milestones)
    {
        const float x = left + length * m->position;
        // The comparison is exact: a position of 1 marks the end of the track and gets the larger
        // circle with the icon, while 0.999 would get a plain disc.
        if (m->position != 1.0f)
        {
            const float d = 11.666f;
            g.setColour (displayedProgress >= m->position ? reachedColour : trackColour);
            g.fillEllipse (x - d / 2.0f, y - d / 2.0f, d, d);
            continue;
        }

        const float d = 17.333f;
        const bool reached = displayedProgress >= 1.0f;
        const auto colour = reached ? reachedColour : trackColour;
        const juce::Rectangle<float> circle (x - d / 2.0f, y - d / 2.0f, d, d);
        g.setColour (circleInside);
        g.fillEllipse (circle);
        g.setColour (colour);
        g.drawEllipse (circle, 2.0f);

        if (doneIcon != nullptr)
        {
            // Recolouring works on a copy, so the loaded icon keeps its own colours for the next
            // paint, which may need the other state.
            auto icon = doneIcon->createCopy();
            icon->replaceColour (juce::Colours::black, colour);
            icon->replaceColour (reached ? trackColour : reachedColour, colour);
            const float side = 9.333f;
            const juce::Rectangle<float> square (x - side / 2.0f, y - side / 2.0f, side, side);
            const auto bounds = icon->getDrawableBounds();
            if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
                icon->drawWithin (g, square, juce::RectanglePlacement::centred, 1.0f);
            else
                icon->draw (g, 1.0f);
        }
    }
}

void WizardProgressBar::paintCaption (const Milestone& milestone, juce::Graphics& g)
{
    juce::Colour colour = trackColour;
    if (targetProgress >= milestone.position)
        colour = indexOf (milestone) == currentMilestone ? reachedColour : passedCaption;
    g.setColour (colour);
    g.setFont (context.getLightFont().withHeight (14.0f));
    g.drawFittedText (milestone.text, milestone.label.getLocalBounds(), juce::Justification::centred, 2);
}
} // namespace Zo::Products::Qel3::Analysis
