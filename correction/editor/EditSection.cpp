/*
 * Builds the edit strip from its panel layout and ties the widgets it finds to properties of the
 * context's root node. The constructor does all the wiring; from then on control arrives through
 * the controller's update functions and the button clicks. A change of `Target` refills the curve
 * list and decides whether "Save" can be pressed, while the buttons act on the root node directly.
 * Those functions hold plain widget pointers, so the controller has to go before the builder.
 */
#include "correction/editor/EditSection.h"
#include "common/state/CorrectionIds.h"
#include "common/state/StateIds.h"
#include "correction/editor/SectionSupport.h"
#include "correction/editor/TargetComboBox.h"
#include "correction/engine/CorrectionContext.h"
#include "correction/engine/CustomTargets.h"
#include "toolkit/widgets/layout/LambdaComponent.h"

#include <algorithm>

namespace Zo::Products::Qel3::Correction::Components
{
namespace Keys = Common::State::CorrectionIds;

namespace
{
    /** Only the four user curves have a file to store into: "Flat", an
        empty or a foreign text would make "Save" a button that does nothing. */
    bool isCustomTarget (const juce::String& target)
    {
        // The list is fetched anew on each call and compared by display name, the same text that
        // `Target` holds.
        const auto entries = Engine::listCustomTargets();
        return std::any_of (entries.begin(), entries.end(), [&target] (const auto& e) { return e.displayName == target; });
    }
} // namespace

EditSection::EditSection (Engine::CorrectionContext& c) : context (c)
{
    controller = std::make_unique<Common::State::ValueTreeWidgetController> (openEditorQueue (context), context.getRootNode());
    builder = context.createPanelBuilder (this, "EditSection.xml");
    // Without a panel nothing is bound, and the section stays an empty component.
    if (builder == nullptr)
        return;
    builder->build();

    if (auto* low = findWidget<juce::Slider> (builder.get(), "LowRange"))
        bindSliderAndLabel (*controller, low, Keys::LowRange);
    if (auto* high = findWidget<juce::Slider> (builder.get(), "HighRange"))
        bindSliderAndLabel (*controller, high, Keys::HighRange);
    if (auto* combined = findWidget<Pim::LambdaButton> (builder.get(), "CombinedLR"))
        controller->bindToggleButton (combined, Keys::CombinedLR);
    if (auto* smoothing = findWidget<juce::ComboBox> (builder.get(), "SmoothingType"))
        controller->bindComboBox (smoothing, Keys::SmoothingType);

    passClicksThrough (findWidget<Pim::LambdaComponent> (builder.get(), "SVG"));

    // May be null. The `Target` function below captures the pointer too, so it tests it again
    // before use.
    auto* save = findWidget<Pim::LambdaButton> (builder.get(), "Save");
    if (save != nullptr)
        save->setClickFunction ([this] (Pim::LambdaButton*) { saveCustomTarget(); });

    if (auto* reset = findWidget<Pim::LambdaButton> (builder.get(), "Default"))
        reset->setClickFunction ([this] (Pim::LambdaButton*) {
            // `Target` is not a preset-scope key: the chosen curve stays chosen.
            context.getRootNode().resetToDefaults (true, Common::State::Ids::SavedToPreset);
        });

    if (auto* target = findWidget<juce::ComboBox> (builder.get(), "TargetComboBox"))
    {
        // Refilling comes with the enabling, so the list and "Save" follow one change of `Target`
        // together.
        controller->addUpdateFunction ({ Keys::Target }, [this, target, save] {
            fillTargetComboBox (context.getRootNode(), *target);
            if (save != nullptr)
                save->setEnabled (isCustomTarget (context.getRootNode().getProperty (Keys::Target).toString()));
        });
        coverComboBox (*this, targetOverlay, *target, [this, target] { fillTargetComboBox (context.getRootNode(), *target); });
    }
}

EditSection::~EditSection()
{
    // The bindings go before the widgets they hold.
    controller.reset();
    builder.reset();
}

void EditSection::saveCustomTarget()
{
    Engine::saveCurrentTarget (context.getRootNode());
}

} // namespace Zo::Products::Qel3::Correction::Components
