#pragma once

#include "common/state/ProductContext.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/layout/LambdaComponent.h"
#include "toolkit/widgets/windows/ModalWindow.h"

#include <functional>
#include <memory>

namespace Zo::PimLayout::Interface
{
class Builder;
}

namespace Zo::Products::Qel3::Common::Components
{
/** A panel of the resource pack in a dark rounded box with a close cross,
    shown over a dimmed window through the toolkit's modal windows. An empty
    panel name gives an empty 449 x 217 box. The caller shows it with
    showModalWindow; the cross, closeButtonPressed or closeModalWindow
    remove and delete it. Message thread only. */
class GenericAlertWindow : public Pim::ModalWindow,
                           public Pim::DimmedWindow
{
public:
    GenericAlertWindow (ProductContext& context, const juce::String& panelName);
    ~GenericAlertWindow() override;

    void setCloseButtonVisible (bool shouldBeVisible);
    Pim::LambdaComponent& getContent() noexcept { return content; }
    /** The builder of the panel, for its widgets by "Id"; null without a panel. */
    PimLayout::Interface::Builder* getBuilder() const noexcept { return builder.get(); }
    Pim::LambdaButton& getCloseButton() noexcept { return closeButton; }

    void closeButtonPressed() override;
    /** The box is the whole window: no frame around the content. */
    juce::BorderSize<int> getBorderThickness() override { return {}; }
    juce::BorderSize<int> getContentComponentBorder() override { return {}; }

    /** Text, visibility and action of the panel's "Button0" / "Button1";
        nothing when the panel has no such element. */
    void setButton0 (bool visible, const juce::String& text, std::function<void()> action);
    void setButton1 (bool visible, const juce::String& text, std::function<void()> action);

    static constexpr int defaultWidth = 449, defaultHeight = 217;

protected:
    ProductContext& context;

private:
    void setButton (const juce::String& id, bool visible, const juce::String& text, std::function<void()> action);

    Pim::LambdaComponent content;
    std::unique_ptr<PimLayout::Interface::Builder> builder;
    Pim::LambdaButton closeButton { {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenericAlertWindow)
};

/** Paints the dark rounded box of the product's small windows (alerts, the
    settings window) over the bounds. */
void paintWindowBox (juce::Graphics& g, juce::Rectangle<int> bounds);

/** Makes a product window of a dimmed window: see-through, fixed, no title
    bar, no shadow. */
void setUpBoxWindow (juce::DocumentWindow& window);

/** Sets the button up as the grey close cross of "SVG/Cross.svg" (none
    drawn when missing) whose click runs the action. */
void setUpCloseCross (Pim::LambdaButton& button, ProductContext& context, std::function<void()> action);
} // namespace Zo::Products::Qel3::Common::Components
