#pragma once

#include "common/gui/windows/GenericAlertWindow.h"

namespace Zo::Products::Qel3::Common::Components
{
/** The generic message box over the panel "Alert.xml": an optional icon, a
    title and a message drawn beneath the panel's two buttons, which the
    caller names and gives actions (setButton0, setButton1). Message thread
    only. */
class AlertWindow : public GenericAlertWindow
{
public:
    explicit AlertWindow (ProductContext& context);
    ~AlertWindow() override;

    void setTitleColour (juce::Colour colour);
    void setTitle (const juce::String& text);
    void setMessage (const juce::String& text);
    void setMessageFontHeight (float height);
    const juce::String& getTitleText() const noexcept { return title; }
    const juce::String& getMessageText() const noexcept { return message; }
    juce::Colour getTitleColour() const noexcept { return titleColour; }
    /** Takes the icon; a previous one is deleted. */
    void setIcon (std::unique_ptr<juce::Drawable> newIcon);

    /** Where the icon, the title and the message go within the text area. */
    struct TextLayout
    {
        juce::Rectangle<float> icon, title;
        juce::Rectangle<int> message;
    };
    static TextLayout layOutText (juce::Rectangle<float> area, bool withIcon);

    Pim::LambdaComponent& getTextArea() noexcept { return textArea; }

private:
    void paintText (juce::Graphics& g);

    juce::Colour titleColour { 197, 63, 63 };
    Pim::LambdaComponent textArea;
    std::unique_ptr<juce::Drawable> icon;
    juce::String title, message;
    float messageFontHeight = 21.0f;
};
} // namespace Zo::Products::Qel3::Common::Components
