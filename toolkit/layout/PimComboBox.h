#pragma once

#include "toolkit/layout/WrapperBase.h"

namespace Zo::PimLayout::Wrappers::Pim
{

/** "PimComboBox": a juce::ComboBox drawn entirely from its element: box
    fill and outline (square or rounded per edge), a downward arrow at a
    free place, SVG drawings in place of item texts, and a pop-up with its
    own font, colours and display names. The look-and-feel reads the element
    every time it paints. */
class PimComboBox : public Base
{
public:
    class ComboBoxLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        ComboBoxLookAndFeel (juce::ComboBox& box, juce::ValueTree* node, ResourceManager* resourceManager);

        void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                           int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
        juce::Font getComboBoxFont (juce::ComboBox& box) override;
        juce::Label* createComboBoxTextBox (juce::ComboBox& box) override;
        void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
        void drawLabel (juce::Graphics& g, juce::Label& label) override;
        void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                const juce::Colour* textColour) override;
        void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                        int& idealWidth, int& idealHeight) override;

        /** Rebuilds the drawings from "ComboSVGOptions": one entry per path
            found in the pack (empty for one that is no SVG drawing). */
        void loadSvgDrawings();
        juce::StringArray getSvgPaths() const;
        juce::StringArray getPopupCustomTexts() const;
        /** The pop-up's name for an item: the entry after the item's text in
            "PopupCustomTexts", else the item text. */
        juce::String getPopupDisplayText (const juce::String& itemText) const;
        const juce::OwnedArray<juce::DrawableComposite>& getDrawings() const noexcept { return drawings; }

    private:
        juce::Font fontFor (const juce::String& specification) const;

        juce::ComboBox& comboBox;
        juce::ValueTree* node;
        ResourceManager* resourceManager;
        juce::OwnedArray<juce::DrawableComposite> drawings;
    };

    PimComboBox (juce::ValueTree element, ResourceManager* resourceManager);
    ~PimComboBox() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &comboBox; }
    juce::ComboBox& getComboBox() noexcept { return comboBox; }
    ComboBoxLookAndFeel& getLookAndFeel() noexcept { return *lookAndFeel; }

private:
    std::unique_ptr<ComboBoxLookAndFeel> lookAndFeel;
    juce::ComboBox comboBox;
};

} // namespace Zo::PimLayout::Wrappers::Pim
