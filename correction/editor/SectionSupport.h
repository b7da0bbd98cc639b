#pragma once

#include "toolkit/layout/Builder.h"
#include "toolkit/widgets/buttons/LambdaButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Zo::Products::Qel3::Common::State
{
class UpdateQueue;
class ValueTreeWidgetController;
} // namespace Zo::Products::Qel3::Common::State

namespace Zo::Products::Qel3::Correction::Engine
{
class CorrectionContext;
}

namespace Zo::Products::Qel3::Correction::Components
{

/** The panel widget of that id and class, or null: the sections skip what
    their panel lacks or holds as another class. */
template <typename Widget>
Widget* findWidget (const PimLayout::Interface::Builder* builder, const juce::String& id)
{
    return builder != nullptr ? dynamic_cast<Widget*> (builder->getComponent (id)) : nullptr;
}

/** Lays an invisible button over a combo box whose list must be current
    whenever it opens: a click refills the box, then opens its pop-up. The
    button goes on top of the section's children, with the combo's bounds. */
void coverComboBox (juce::Component& section, Pim::LambdaButton& overlay, juce::ComboBox& combo, std::function<void()> refill);

/** bindSlider, for a toolkit slider with its value in a label beside it:
    the label follows the key when the node changes elsewhere too (a bound
    slider is refreshed without change messages, which the label waits for). */
void bindSliderAndLabel (Common::State::ValueTreeWidgetController& controller, juce::Slider* slider, const juce::Identifier& key);

/** Makes a drawing lying over the widgets let every click through. */
void passClicksThrough (juce::Component* drawing);

/** The update queue of the editor the context has open; the sections are
    built only while one is. */
Common::State::UpdateQueue* openEditorQueue (Engine::CorrectionContext& context);

} // namespace Zo::Products::Qel3::Correction::Components
