#pragma once

#include "common/gui/binding/ValueTreeWidgetController.h"
#include "common/state/ProductContext.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/labels/CentredLabel.h"
#include "toolkit/widgets/layout/LambdaComponent.h"
#include "toolkit/widgets/sliders/LambdaSlider.h"
#include "toolkit/widgets/windows/ModalWindow.h"

#include <array>

namespace Zo::Products::Qel3::Common::Components
{
/** The small window of the settings button: the interface brightness
    (`GammaCorrection`) as a slider and a typed number over a strip of
    sixteen greys to judge it by. Bound through its opener's controller, so
    it refreshes with the opener's queue; it unbinds itself when it goes.
    Message thread only. */
class GeneralSettingsTab : public Pim::ModalWindow,
                           public Pim::DimmedWindow
{
public:
    GeneralSettingsTab (ProductContext& context, State::ValueTreeWidgetController* controller);
    ~GeneralSettingsTab() override;

    void closeButtonPressed() override;
    /** The box is the whole window: no frame around the content. */
    juce::BorderSize<int> getBorderThickness() override { return {}; }
    juce::BorderSize<int> getContentComponentBorder() override { return {}; }

    Pim::LambdaComponent& getContent() noexcept { return content; }
    Pim::LambdaSlider& getSlider() noexcept { return slider; }
    Pim::CentredLabel& getValueLabel() noexcept { return valueLabel; }
    Pim::LambdaButton& getCloseButton() noexcept { return closeButton; }

    /** The sixteen patches of the grey strip, left to right, in content
        coordinates. */
    static std::array<juce::Rectangle<float>, 16> getPatchAreas (float contentWidth);

    static constexpr int width = 522, height = 265;

private:
    void paintContent (juce::Graphics& g);
    static void paintSlider (Pim::LambdaSlider& slider, juce::Graphics& g);

    ProductContext& context;
    State::ValueTreeWidgetController* controller;
    juce::Font hintFont, titleFont;
    Pim::LambdaComponent content;
    Pim::LambdaSlider slider;
    Pim::CentredLabel valueLabel { {}, {} };
    Pim::LambdaButton closeButton { {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneralSettingsTab)
};
} // namespace Zo::Products::Qel3::Common::Components
