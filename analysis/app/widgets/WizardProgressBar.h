#pragma once

#include "analysis/app/Tween.h"
#include "analysis/app/WizardComponent.h"
#include "toolkit/widgets/layout/LambdaComponent.h"

#include <memory>
#include <vector>

namespace Zo::Products::Qel3::Analysis
{
class AnalysisContext;

/** The strip under the top bar that shows how far the user has come: a track
    whose orange part grows toward the current page's fraction, a dot per
    milestone, a check-mark circle for the last one, and a caption under each
    mark. It listens to the wizard and eases toward every new page's fraction
    in a quarter of a second. Message thread only. */
class WizardProgressBar : public juce::Component,
                          public WizardComponent::Listener
{
public:
    struct Milestone
    {
        float position = 0.0f;
        juce::String text;
        Pim::LambdaComponent label;
    };

    explicit WizardProgressBar (AnalysisContext& context);
    ~WizardProgressBar() override;

    void addMilestone (float position, const juce::String& text);
    void stepChanged (WizardComponent& wizard, const juce::Identifier& step) override;

    void setTrackWidth (int width);
    int getTrackWidth() const noexcept { return trackWidth; }
    float getDisplayedProgress() const noexcept { return displayedProgress; }
    float getTargetProgress() const noexcept { return targetProgress; }
    int getCurrentMilestone() const noexcept { return currentMilestone; }
    const std::vector<std::unique_ptr<Milestone>>& getMilestones() const noexcept { return milestones; }
    Tween& getAnimator() noexcept { return animator; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void paintCaption (const Milestone& milestone, juce::Graphics& g);
    int indexOf (const Milestone& milestone) const;

    AnalysisContext& context;
    std::vector<std::unique_ptr<Milestone>> milestones;
    Tween animator;
    float displayedProgress = 0.0f;
    float targetProgress = 0.0f;
    int trackWidth = -1;
    int currentMilestone = 0;
    std::unique_ptr<juce::Drawable> doneIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WizardProgressBar)
};
} // namespace Zo::Products::Qel3::Analysis
