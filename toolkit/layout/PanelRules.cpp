#include "toolkit/layout/PanelRules.h"

#include "toolkit/layout/LayoutIds.h"

namespace Zo::PimLayout
{

juce::Justification justificationFromIndex (int index)
{
    static constexpr int flags[] = { 1, 2, 8, 16, 17, 18, 9, 10, 36, 33, 34, 12, 20, 4, 64, 32 };
    if (index < 0)
        return juce::Justification (0);
    if (index >= (int) std::size (flags))
        return juce::Justification::centred;
    return juce::Justification (flags[index]);
}

juce::StringArray parseMenuItemList (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, true);

    for (auto& token : tokens)
    {
        while (token.contains (" \""))
            token = token.replace (" \"", "\"");
        token = token.removeCharacters (",").removeCharacters ("\"");
    }
    return tokens;
}

namespace Read
{
    juce::Colour colour (const juce::var& value)
    {
        return juce::Colour::fromString (value.toString());
    }

    juce::Font font (ResourceManager* rm, const juce::String& specification, float pointHeight)
    {
        juce::Font f;
        if (specification.isNotEmpty() && rm != nullptr && rm->getFontCache() != nullptr)
            f = rm->getFontCache()->getFont (specification);
        return f.withPointHeight (pointHeight);
    }

    juce::Image image (ResourceManager* rm, const juce::String& name)
    {
        if (name.isEmpty() || rm == nullptr)
            return {};
        if (auto* loader = rm->getImageLoader())
            return loader->getImage (name);
        return cachedImage (rm, name);
    }

    juce::Image cachedImage (ResourceManager* rm, const juce::String& name)
    {
        if (name.isEmpty() || rm == nullptr || rm->getImageCache() == nullptr)
            return {};
        return rm->getImageCache()->getImage (name);
    }
} // namespace Read

bool applyLabelProperty (juce::Label& label, const juce::ValueTree& element, const juce::Identifier& property,
                         ResourceManager* resourceManager, bool withKerning)
{
    const auto& v = element[property];
    if (property == Ids::LabelText)
        label.setText (v.toString(), juce::dontSendNotification);
    else if (property == Ids::LabelFont || property == Ids::LabelFontSize || (withKerning && property == Ids::LabelFontKerning))
    {
        auto font = Read::font (resourceManager, element[Ids::LabelFont].toString(), element[Ids::LabelFontSize].toString().getFloatValue());
        if (withKerning)
            font = font.withExtraKerningFactor (element[Ids::LabelFontKerning].toString().getFloatValue());
        label.setFont (font);
    }
    else if (property == Ids::LabelTextColor)
        label.setColour (juce::Label::textColourId, Read::colour (v));
    else if (property == Ids::LabelBackgroundColor)
        label.setColour (juce::Label::backgroundColourId, Read::colour (v));
    else if (property == Ids::EditorTextColor)
        label.setColour (juce::TextEditor::textColourId, Read::colour (v));
    else if (property == Ids::EditorHighlightedTextColor)
        label.setColour (juce::TextEditor::highlightedTextColourId, Read::colour (v));
    else if (property == Ids::EditorHighlightColor)
        label.setColour (juce::TextEditor::highlightColourId, Read::colour (v));
    else if (property == Ids::EditorBackgroundColor)
        label.setColour (juce::TextEditor::backgroundColourId, Read::colour (v));
    else if (property == Ids::EditorCaretColor)
        label.setColour (juce::CaretComponent::caretColourId, Read::colour (v));
    else
        return false;
    return true;
}

} // namespace Zo::PimLayout
