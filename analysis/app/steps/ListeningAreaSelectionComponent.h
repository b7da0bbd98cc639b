#pragma once

#include "analysis/app/Qel3WizardStepComponent.h"

namespace Zo::Products::Qel3::Analysis::Steps
{
/** The page "ListeningAreaSelection": five scenario buttons on
    "ListeningArea" beside the room drawing, which draws the chosen one.
    Message thread only. */
class ListeningAreaSelectionComponent : public Qel3WizardStepComponent
{
public:
    explicit ListeningAreaSelectionComponent (AnalysisContext& context);

    void visibilityChanged() override;
    void resized() override {}
};

/** Lends the context's room canvas to the page over its "Component"
    placeholder. */
void placeRoomCanvas (Qel3WizardStepComponent& page);
} // namespace Zo::Products::Qel3::Analysis::Steps
