#pragma once

#include "toolkit/widgets/buttons/LambdaButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Zo::Products::Qel3::Analysis
{
class AnalysisContext;
}

namespace Zo::Products::Qel3::Analysis::Widgets
{
/** The result badge of a capture: a coloured status tag ("READY",
    "IN PROGRESS", "DONE", "ERROR") over a rounded frame holding a headline
    and an instruction; in the error state an info button shows under the
    text, its click set by the page. Message thread only. */
class AnalysisResultComponent : public juce::Component
{
public:
    enum State
    {
        ready = 0,
        inProgress = 1,
        done = 2,
        error = 3
    };

    explicit AnalysisResultComponent (AnalysisContext& context);
    ~AnalysisResultComponent() override;

    void setResult (int newState, const juce::String& newHeadline, const juce::String& newInstruction);

    int getState() const noexcept { return state; }
    const juce::String& getHeadline() const noexcept { return headline; }
    const juce::String& getInstruction() const noexcept { return instruction; }
    Pim::LambdaButton& getInfoButton() noexcept { return infoButton; }

    /** The tag's text and width of a state ("" and 80 for an unknown one). */
    static juce::String tagText (int state);
    static float tagWidth (int state);
    /** Where the headline goes: 8 px higher in the error state, and when it
        breaks into a second line, so that it keeps clear of the instruction. */
    static juce::Rectangle<float> headlineArea (int state, const juce::String& headline, float width);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::String headline;
    juce::String instruction;

private:
    AnalysisContext& context;
    int state = ready;
    std::unique_ptr<juce::Drawable> doneIcon, errorIcon;
    Pim::LambdaButton infoButton { {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalysisResultComponent)
};
} // namespace Zo::Products::Qel3::Analysis::Widgets
