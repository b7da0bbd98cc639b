/*
 * Helpers for attaching behaviour to a panel's widgets. Most set up the components or bindings
 * they are handed; openEditorQueue instead reaches through the context to the open editor and
 * yields null when there is none.
 */
#include "correction/editor/SectionSupport.h"
#include "correction/editor/AudioProcessorEditor.h"
#include "correction/engine/CorrectionContext.h"
#include "toolkit/layout/DynamicSlider.h"

namespace Zo::Products::Qel3::Correction::Components
{

void coverComboBox (juce::Component& section, Pim::LambdaButton& overlay, juce::ComboBox& combo, std::function<void()> refill)
{
    overlay.setClickFunction ([&combo, refill = std::move (refill)] (Pim::LambdaButton*) {
        refill();
        combo.showPopup();
    });
    // Bounds are relative to a component's parent, so the overlay lines up only if the combo is a
    // direct child of the section. They are copied once and do not follow a later move.
    overlay.setBounds (combo.getBounds());
    section.addAndMakeVisible (overlay);
    overlay.toFront (false);
}

void bindSliderAndLabel (Common::State::ValueTreeWidgetController& controller, juce::Slider* slider, const juce::Identifier& key)
{
    controller.bindSlider (slider, key);
    if (dynamic_cast<Pim::DynamicSliderLabel*> (slider) == nullptr)
        return;
    // Registered after the binding, so it runs after the slider took the value.
    controller.addUpdateFunction ({ key }, [guard = juce::Component::SafePointer<juce::Slider> (slider)] {
        // The guard reads null once the slider is deleted, so a later update does nothing.
        if (auto* labelled = dynamic_cast<Pim::DynamicSliderLabel*> (guard.getComponent()))
            labelled->getLabelHandler().valueChanged();
    });
}

void passClicksThrough (juce::Component* drawing)
{
    if (drawing != nullptr)
        drawing->setInterceptsMouseClicks (false, false);
}

Common::State::UpdateQueue* openEditorQueue (Engine::CorrectionContext& context)
{
    auto* editor = context.getEditor();
    return editor != nullptr ? &editor->getUpdateQueue() : nullptr;
}

} // namespace Zo::Products::Qel3::Correction::Components
