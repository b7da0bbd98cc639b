/*
 * Binds the widgets of an XML-built panel to properties under the context's root node. The
 * constructor creates the controller on the editor's update queue, builds the panel, then looks up
 * each widget by id and attaches it. The playback device combo and the toggles are bound directly,
 * while the two list combos each share one refill lambda between key updates and overlay clicks.
 */
#include "correction/editor/PlaySection.h"
#include "common/gui/binding/MeasurementComboBox.h"
#include "common/state/CorrectionIds.h"
#include "correction/editor/SectionSupport.h"
#include "correction/editor/TargetComboBox.h"
#include "correction/engine/CorrectionContext.h"
#include "toolkit/widgets/layout/LambdaComponent.h"

namespace Zo::Products::Qel3::Correction::Components
{
namespace Keys = Common::State::CorrectionIds;

PlaySection::PlaySection (Engine::CorrectionContext& c) : context (c)
{
    controller = std::make_unique<Common::State::ValueTreeWidgetController> (openEditorQueue (context), context.getRootNode());
    builder = context.createPanelBuilder (this, "PlaySection.xml");
    // Without a panel the controller stays unbound and neither overlay is added as a child.
    if (builder == nullptr)
        return;
    builder->build();

    if (auto* device = findWidget<juce::ComboBox> (builder.get(), "Virtual Monitoring"))
        controller->bindComboBox (device, Keys::VirtualMonitoring);

    if (auto* measurement = findWidget<juce::ComboBox> (builder.get(), "Measurement"))
    {
        // The same lambda runs when the key changes and when the overlay is clicked. It holds the
        // raw widget pointer, so the builder must keep the combo alive for as long as either can
        // run it.
        auto refill = [this, measurement] { Common::bindMeasurementComboBox (context, *measurement, Keys::Measurement); };
        controller->addUpdateFunction ({ Keys::Measurement }, refill);
        coverComboBox (*this, measurementOverlay, *measurement, refill);
    }

    if (auto* target = findWidget<juce::ComboBox> (builder.get(), "Target"))
    {
        auto refill = [this, target] { fillTargetComboBox (context.getRootNode(), *target); };
        controller->addUpdateFunction ({ Keys::Target }, refill);
        coverComboBox (*this, targetOverlay, *target, refill);
    }

    passClicksThrough (findWidget<Pim::LambdaComponent> (builder.get(), "SVG"));

    struct Toggle
    {
        const char* id;
        const juce::Identifier& key;
    };
    for (const auto& toggle : { Toggle { "LBefore", Keys::CurveEnabledBeforeL }, Toggle { "RBefore", Keys::CurveEnabledBeforeR },
                                Toggle { "LAfter", Keys::CurveEnabledAfterL }, Toggle { "RAfter", Keys::CurveEnabledAfterR } })
        if (auto* button = findWidget<Pim::LambdaButton> (builder.get(), toggle.id))
            controller->bindToggleButton (button, toggle.key);
}

PlaySection::~PlaySection()
{
    // The bindings go before the widgets they hold.
    controller.reset();
    builder.reset();
}

} // namespace Zo::Products::Qel3::Correction::Components
