#pragma once

#include "analysis/app/WidgetController.h"
#include "common/state/Node.h"
#include "common/state/UpdateFunction.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Zo::Products::Qel3::Analysis
{
class AnalysisContext;
}

namespace Zo::Products::Qel3::Analysis::Widgets
{
/** One measuring point of the room drawing: a numbered disc showing the state
    of its step's capture ("Disabled", "Ready", "InProgress" with its progress
    ring, "Ok", "Error"), larger while selected. It follows its step node by
    itself; a mouse-down goes to the installed function. Message thread only. */
class MeasureStepPoint : public juce::Component
{
public:
    MeasureStepPoint (AnalysisContext& context, const Common::State::Node& step);
    ~MeasureStepPoint() override;

    const Common::State::Node& getStep() const noexcept { return step; }

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    std::function<void (const juce::MouseEvent&)> mouseDownFunction;
    bool selected = false;

private:
    AnalysisContext& context;
    Common::State::Node step;
    WidgetController controller;
    Common::State::UpdateFunction repaintFunction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeasureStepPoint)
};
} // namespace Zo::Products::Qel3::Analysis::Widgets
