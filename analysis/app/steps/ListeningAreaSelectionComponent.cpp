/*
 * Builds a page whose scenario buttons each write one fixed value to ListeningArea, and lays the
 * context's room canvas over the page's placeholder. Other wizard pages borrow the same canvas
 * through placeRoomCanvas, so a page has to claim it again whenever it becomes visible.
 */
#include "analysis/app/steps/ListeningAreaSelectionComponent.h"

#include "analysis/app/AnalysisContext.h"
#include "analysis/app/widgets/ListeningAreaScenario.h"
#include "analysis/app/widgets/RoomCanvas.h"
#include "common/state/AnalysisIds.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/layout/LambdaComponent.h"

namespace Zo::Products::Qel3::Analysis::Steps
{
namespace Keys = Common::State::AnalysisIds;

void placeRoomCanvas (Qel3WizardStepComponent& page)
{
    Widgets::placeRoomCanvas (page, page.findWidget<Pim::LambdaComponent> ("Component"), page.getContext().getRoomCanvas());
}

ListeningAreaSelectionComponent::ListeningAreaSelectionComponent (AnalysisContext& c)
    : Qel3WizardStepComponent (c, findWizardStep ("ListeningAreaSelection"))
{
    const std::pair<const char*, const char*> buttons[] = { { "Studio1", "Studio1Chair" },
                                                            { "Studio2", "Studio2Chairs" },
                                                            { "Studio1plus", "Studio1ChairAndCouch" },
                                                            { "Moviemixing", "MovieTheater" },
                                                            { "ProjectStudio", "ProjectStudio" } };
    // A button missing from the layout is skipped. The first string finds the widget and the
    // second is what the key receives: the widget "Studio2" writes "Studio2Chairs".
    for (const auto& [id, value] : buttons)
        if (auto* button = findWidget<Pim::LambdaButton> (id))
            getWidgetController().bindRadioButton (button, Keys::ListeningArea, juce::String (value));

    placeRoomCanvas (*this);
}

void ListeningAreaSelectionComponent::visibilityChanged()
{
    if (isVisible())
        placeRoomCanvas (*this);
}

} // namespace Zo::Products::Qel3::Analysis::Steps
