#pragma once

#include "common/state/Node.h"
#include "common/state/UpdateFunction.h"
#include "common/state/ValueTreeController.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/sliders/CtrlClickReset.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <unordered_map>

namespace Zo::Products::Qel3::Common::State
{
/** Ties widgets of a built panel to the properties of one node, both ways:
    a bound widget is refreshed from its key (at once when bound, after a
    write-back, and through the update queue when someone else writes), and
    the user's actions on it are written to the node, which constrains them.
    Ranges, item lists, texts and input limits come from the key's
    PropertyDefinition, so panels and screens never repeat them.

    A key the node does not declare binds nothing: it is logged and the
    widget stays as it was, inert.

    The controller does not own the widgets. A widget deleted while bound
    is skipped from then on; a widget that outlives the controller keeps
    hooks that do nothing. Message thread only.
*/
class ValueTreeWidgetController : public ValueTreeController,
                                  public juce::ComboBox::Listener
{
public:
    template <typename Widget>
    using RefreshFunction = std::function<void (Widget*, const juce::var&)>;
    template <typename Widget>
    using ReadFunction = std::function<juce::var (Widget*, const juce::var&)>;

    ValueTreeWidgetController (UpdateQueue* queue, const Node& node);
    ~ValueTreeWidgetController() override;

    //==========================================================================
    /** A toggle on a Bool key; a click writes the negation of the stored value. */
    void bindToggleButton (Pim::LambdaButton* button, const juce::Identifier& key);
    /** Shows the value's display text; a click steps through AllowedValues. */
    void bindCycleButton (Pim::LambdaButton* button, const juce::Identifier& key);
    /** On while the key holds the value; a click writes it. */
    void bindRadioButton (Pim::LambdaButton* button, const juce::Identifier& key, const juce::var& value);
    void bindButton (Pim::LambdaButton* button, const juce::Identifier& key, RefreshFunction<Pim::LambdaButton> refresh,
                     ReadFunction<Pim::LambdaButton> read);

    /** Range, decimals, skew, texts and the Ctrl-click default from the key's
        definition. */
    void bindSlider (juce::Slider* slider, const juce::Identifier& key);
    void bindSliderWith (juce::Slider* slider, const juce::Identifier& key, RefreshFunction<juce::Slider> refresh,
                         ReadFunction<juce::Slider> read);

    /** Items from AllowedValuesNames (or AllowedValues); a key without
        AllowedValues leaves the combo untouched and unbound. */
    void bindComboBox (juce::ComboBox* combo, const juce::Identifier& key);
    void bindComboBoxWith (juce::ComboBox* combo, const juce::Identifier& key, RefreshFunction<juce::ComboBox> refresh,
                           ReadFunction<juce::ComboBox> read);
    void refreshComboBox (juce::ComboBox* combo);

    /** Shows the display text; edits are parsed by the definition and written. */
    void bindLabel (juce::Label* label, const juce::Identifier& key);
    void bindLabelWith (juce::Label* label, const juce::Identifier& key, RefreshFunction<juce::Label> refresh,
                        ReadFunction<juce::Label> read);

    void unbindButton (Pim::LambdaButton* button);
    void unbindSlider (juce::Slider* slider);
    void unbindComboBox (juce::ComboBox* combo);
    void unbindLabel (juce::Label* label);

    /** The update function of a bound widget, or null. */
    UpdateFunction* getUpdateFunction (const juce::Component* widget) const;

    /** The Ctrl-click reset a bound slider uses: the toolkit knob's and
        slider's own, or one this controller added; null when unbound. Its
        owner may replace the reset value after binding. */
    Pim::CtrlClickReset* getCtrlClickReset (juce::Slider* slider) const;

    const Node& getNode() const noexcept { return node; }

    // juce::ComboBox::Listener
    void comboBoxChanged (juce::ComboBox* combo) override;

private:
    using FunctionMap = std::unordered_map<const juce::Component*, std::unique_ptr<UpdateFunction>>;

    UpdateFunction* acquireUpdateFunction (FunctionMap& map, juce::Component* widget, const juce::Identifier& key);
    void forget (FunctionMap& map, const juce::Component* widget);
    bool isAlive (const juce::Component* widget) const;
    /** True when the node declares the key; otherwise logs it, and the
        caller leaves the widget unbound. */
    bool declares (const juce::Identifier& key) const;
    juce::String displayText (const PropertyDefinition& definition, const juce::var& value) const;

    /** Reads, computes, writes and refreshes: the shared write-back step. */
    template <typename Widget>
    void writeBack (Widget* widget, UpdateFunction* function, const juce::Identifier& key, const ReadFunction<Widget>& read);

    template <typename Widget>
    void setRefresh (UpdateFunction* function, Widget* widget, const juce::Identifier& key, RefreshFunction<Widget> refresh);

    Node node;
    std::unordered_map<const juce::Component*, std::unique_ptr<juce::Component::SafePointer<juce::Component>>> widgetGuards;
    FunctionMap buttonFunctions;
    FunctionMap sliderFunctions;
    FunctionMap comboBoxFunctions;
    FunctionMap labelFunctions;
    std::unordered_map<const juce::ComboBox*, ReadFunction<juce::ComboBox>> comboBoxReaders;
    std::unordered_map<const juce::Slider*, std::unique_ptr<Pim::CtrlClickReset>> sliderResets;

    // Hooks installed on widgets may outlive the controller when an owner
    // keeps a widget longer; they check this token before touching it.
    std::shared_ptr<bool> aliveToken = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (ValueTreeWidgetController)
};
} // namespace Zo::Products::Qel3::Common::State
