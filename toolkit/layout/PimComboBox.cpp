/*
 * Sets up a combo box from its element and paints the box, its label and its popup rows with a
 * look and feel of its own. The look and feel points at the wrapper's node and reads most
 * attributes at the moment it draws, so many changes need no more than a repaint. Text, arrow and
 * popup background colours are instead copied into its colour table by the change handler.
 * Drawings named in ComboSVGOptions are loaded in advance and replace the visible text in the box.
 * The look and feel must be in place before attributes are applied and be detached before it is
 * destroyed.
 */
#include "toolkit/layout/PimComboBox.h"

#include "toolkit/layout/BoundedDrawable.h"
#include "toolkit/layout/JuceWrappers.h"
#include "toolkit/layout/LayoutIds.h"
#include "toolkit/layout/PanelRules.h"

namespace Zo::PimLayout::Wrappers::Pim
{
namespace
{
    const juce::Colour tickedColour { 255, 130, 46 };

    // The box's text label when drawings stand in for the item texts.
    struct FakeLabel : juce::Label
    {
        // The combo box keeps its selected text in this label, so one has to exist even though
        // nothing of it is drawn.
        void paint (juce::Graphics&) override {}
    };
} // namespace

using LookAndFeel = PimComboBox::ComboBoxLookAndFeel;

LookAndFeel::ComboBoxLookAndFeel (juce::ComboBox& box, juce::ValueTree* n, ResourceManager* rm)
    : comboBox (box), node (n), resourceManager (rm)
{
    // Runs before the wrapper fills in its defaults, so a missing ComboBoxColor gives a
    // transparent colour here. The box is not affected, as drawComboBox reads the attribute
    // itself.
    const auto boxColour = Read::colour ((*node)[Ids::ComboBoxColor]);
    setColour (juce::ComboBox::backgroundColourId, boxColour);
    setColour (juce::ComboBox::outlineColourId, boxColour);
    setColour (juce::ComboBox::textColourId, juce::Colour (0xff555555));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff555555));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff808080).withAlpha (0.3f));
}

void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto& n = *node;
    const auto w = (float) width, h = (float) height;

    if ((bool) n[Ids::DrawBackground])
    {
        const auto fill = Read::colour (n[Ids::ComboBoxColor]);
        const auto outline = Read::colour (n[Ids::OutLineColor]);
        // The radius is cut to a whole number first: 4.7 gives 4, and 0.5 gives 0 and so the
        // square box below.
        const auto radius = (float) (int) n[Ids::CornerRadius];
        if (radius > 0.0f)
        {
            const bool top = n[Ids::RoundedAtTop], bottom = n[Ids::RoundedAtBottom];
            juce::Path p;
            // The path lies 1 pixel inside the edge because the 2 pixel stroke is centred on it
            // and then covers exactly pixels 0 to 2. On the path itself the stroke would be cut in
            // half at the edge.
            p.addRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, radius, radius, top, top, bottom, bottom);
            g.setColour (fill);
            g.fillPath (p);
            g.setColour (outline);
            g.strokePath (p, juce::PathStrokeType (2.0f));
        }
        else
        {
            g.setColour (fill);
            g.fillRect (0.0f, 0.0f, w, h);
            g.setColour (outline);
            // jmax keeps the size from going negative while the box has no width or height yet.
            g.drawRect (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 2.0f);
        }
    }

    const auto arrowW = (float) (double) n[Ids::ArrowWidth], arrowH = (float) (double) n[Ids::ArrowHeight];
    // The default size of 0 by 0 means no arrow.
    if (arrowW > 0.0f && arrowH > 0.0f)
    {
        const auto x = (float) (double) n[Ids::ArrowX], y = (float) (double) n[Ids::ArrowY];
        juce::Path arrow;
        // Points downwards: at x 10, y 8 with a size of 8 by 5 the corners are (10, 8) and (18, 8)
        // and the tip is (14, 13).
        arrow.addTriangle (x, y, x + arrowW, y, x + arrowW / 2.0f, y + arrowH);
        // withAlpha replaces the alpha given in TextColor, so only the enabled state decides how
        // strong the arrow looks.
        g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
        g.fillPath (arrow);
    }

    const int selected = box.getSelectedItemIndex();
    // The index is -1 when nothing is selected, and an entry may be null when its file gave no
    // usable drawing.
    if (juce::isPositiveAndBelow (selected, drawings.size()) && drawings.getUnchecked (selected) != nullptr)
    {
        const auto copy = drawings.getUnchecked (selected)->createCopy();
        // Recolours a copy, because the change is permanent: once black had been replaced in the
        // stored drawing, a later TextColor would find no black left to replace.
        copy->replaceColour (juce::Colours::black, findColour (juce::ComboBox::textColourId));
        const auto inset = (float) (int) n[Ids::ComboSVGInset];
        // The inset applies to all four sides: 4 in a box of 100 by 24 leaves 92 by 16. An inset
        // larger than half the box leaves an empty area and not a negative one.
        copy->drawWithin (g, { inset, inset, juce::jmax (0.0f, w - 2.0f * inset), juce::jmax (0.0f, h - 2.0f * inset) },
                          juce::RectanglePlacement::centred, 1.0f);
    }
}

juce::Font LookAndFeel::fontFor (const juce::String& specification) const
{
    juce::Font font;
    if (specification.isNotEmpty() && resourceManager != nullptr && resourceManager->getFontCache() != nullptr)
        font = resourceManager->getFontCache()->getFont (specification);
    // Read as an int, so 12.5 counts as 12. Zero or less means that the size follows the box.
    const int size = (*node)[Ids::TextFontSize];
    if (size > 0)
        return font.withPointHeight ((float) size);
    // Takes 85 percent of the box's height up to 16: a box 16 high gives 13.6, one 20 high would
    // give 17 and is held at 16. This is a pixel height, unlike the point height above.
    return font.withHeight (juce::jmin ((float) comboBox.getHeight() * 0.85f, 16.0f));
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return fontFor ((*node)[Ids::TextFont].toString());
}

juce::Label* LookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    // The choice is made only when the box creates its label, so a change to ComboSVGOptions has
    // to make the box create a new one. The box takes ownership of the label returned.
    if ((*node)[Ids::ComboSVGOptions].toString().isNotEmpty())
        return new FakeLabel();
    auto* label = juce::LookAndFeel_V2::createComboBoxTextBox (box);
    // drawLabel passes this scale on to drawFittedText, so long text is shortened and not
    // squeezed.
    label->setMinimumHorizontalScale (1.0f);
    return label;
}

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label covers the arrow as well, which is why drawLabel has to keep the text clear of it.
    label.setBounds (0, 0, box.getWidth(), box.getHeight());
    label.setFont (getComboBoxFont (box));
}

void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // During editing the label's text editor shows the text, so drawing it here too would double
    // it.
    if (! label.isBeingEdited())
    {
        const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        const int arrowX = (*node)[Ids::ArrowX];
        // Narrows the area only for text that would come within 10 pixels of the arrow. With
        // ArrowX at 80, text 75 wide is limited to 70, while text 60 wide keeps the full width and
        // so stays centred in the whole box if that is its justification.
        if ((int) (*node)[Ids::ArrowWidth] > 0 && (int) (*node)[Ids::ArrowHeight] > 0
            && font.getStringWidthFloat (label.getText()) + 10.0f > (float) arrowX)
            area.setWidth (juce::jmax (0, arrowX - 10));

        // Allows as many lines as fit, but at least one: an area 30 high with a font 14 high gives
        // two.
        g.drawFittedText (label.getText(), area, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    g.drawRect (label.getLocalBounds());
}

void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                     bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                     const juce::String& text, const juce::String& shortcutKeyText,
                                     const juce::Drawable*, const juce::Colour*)
{
    const auto& n = *node;
    // PopupTextColor and PopupTextFont count only while this is set; otherwise the popup uses the
    // colour and font of the box.
    const bool customPopup = n[Ids::CustomPopup];
    const auto base = customPopup ? Read::colour (n[Ids::PopupTextColor]) : findColour (juce::ComboBox::textColourId);

    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        r.setWidth (juce::jmax (0, r.getWidth()));
        r.removeFromTop (juce::jmin (r.getHeight(), juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f)));
        g.setColour (base.withAlpha (0.3f));
        g.fillRect (r.removeFromTop (juce::jmin (1, r.getHeight())));
        return;
    }

    auto r = area.reduced (1);
    juce::Colour colour;
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        // The tick colour wins over the highlight colour, and below also over the fading of
        // inactive items.
        colour = isTicked ? tickedColour : findColour (juce::PopupMenu::highlightedTextColourId);
    }
    else
    {
        colour = isTicked ? tickedColour : base.withMultipliedAlpha (isActive ? 1.0f : 0.5f);
    }
    g.setColour (colour);

    // The side margin grows with the row and stops at 5: a row 60 wide gets 3 on each side, one
    // 200 wide gets 5.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    const auto popupFont = n[Ids::PopupTextFont].toString();
    auto font = customPopup && popupFont.isNotEmpty() ? fontFor (popupFont) : getComboBoxFont (comboBox);
    // A row 24 high is 22 after the reduction above, which allows a font height of about 16.9.
    // getIdealPopupMenuItemSize uses the same ratio of 1.3.
    const auto maxHeight = (float) r.getHeight() / 1.3f;
    if (font.getHeight() > maxHeight)
        font.setHeight (maxHeight);
    g.setFont (font);

    if (hasSubMenu)
    {
        const auto a = 0.6f * getPopupMenuFont().getAscent();
        // The chevron starts one a from the right edge and is 0.6 a wide, so 0.4 a stays free
        // beside it.
        const auto x = (float) r.getRight() - a;
        const auto y = (float) r.getCentreY();
        juce::Path chevron;
        chevron.startNewSubPath (x, y - a / 2.0f);
        chevron.lineTo (x + 0.6f * a, y);
        chevron.lineTo (x, y + a / 2.0f);
        g.strokePath (chevron, juce::PathStrokeType (2.0f));
    }

    // Only the drawn text is swapped; the item in the combo box keeps its own.
    g.drawFittedText (getPopupDisplayText (text), r, comboBox.getJustificationType(), 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto small = font.withHeight (font.getHeight() * 0.75f);
        small.setHorizontalScale (0.95f);
        g.setFont (small);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight,
                                             int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardHeight > 0 ? standardHeight / 10 : 10;
        return;
    }
    auto font = getPopupMenuFont();
    if (standardHeight > 0 && font.getHeight() > (float) standardHeight / 1.3f)
        font.setHeight ((float) standardHeight / 1.3f);
    idealHeight = standardHeight > 0 ? standardHeight : juce::roundToInt (font.getHeight() * 1.3f);
    // Measures the replacement text, since that is what gets drawn, and adds two row heights as
    // room at the sides: 60 wide in a row 26 high asks for 112.
    idealWidth = font.getStringWidth (getPopupDisplayText (text)) + idealHeight * 2;
}

juce::StringArray LookAndFeel::getSvgPaths() const
{
    return parseMenuItemList ((*node)[Ids::ComboSVGOptions].toString());
}

juce::StringArray LookAndFeel::getPopupCustomTexts() const
{
    return parseMenuItemList ((*node)[Ids::PopupCustomTexts].toString());
}

juce::String LookAndFeel::getPopupDisplayText (const juce::String& itemText) const
{
    const auto texts = getPopupCustomTexts();
    const int index = texts.indexOf (itemText);
    if (index < 0)
        return itemText;
    // The list alternates between an item's text and the text to show: with Sine Sinus Saw Zahn,
    // Saw is found at index 2 and shown as Zahn. An item that ends the list without a partner gets
    // an empty text, as StringArray returns that for an index past the end.
    return texts[index + 1];
}

void LookAndFeel::loadSvgDrawings()
{
    // Emptied first, so a changed list replaces the old drawings, and an empty list leaves none.
    drawings.clear();
    auto resources = resourceManager != nullptr ? resourceManager->getResources() : nullptr;
    for (const auto& path : getSvgPaths())
    {
        if (path.isEmpty() || resources == nullptr)
            continue;
        auto stream = resources->createInputStream (path);
        if (stream == nullptr)
            continue;
        auto drawable = createBoundedDrawable (*stream);
        auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get());
        // The pointer is released only when the cast succeeds. Any other drawable is freed at the
        // end of this pass and a null goes into the list in its place, which drawComboBox checks
        // for.
        if (composite != nullptr)
            drawable.release();
        drawings.add (composite);
    }
}

//==============================================================================
PimComboBox::PimComboBox (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    comboBox.setWantsKeyboardFocus (false);
    // Takes the address of this wrapper's own node, so the look and feel sees each later change
    // but must not outlive the wrapper.
    lookAndFeel = std::make_unique<ComboBoxLookAndFeel> (comboBox, &node, rm);
    // Comes before the attributes are applied, because the change handler uses lookAndFeel without
    // testing it.
    comboBox.setLookAndFeel (lookAndFeel.get());

    setDefault (Ids::ComboOptions, "none");
    setDefault (Ids::LabelTextJustification, 0);
    setDefault (Ids::ComboSVGOptions, "");
    setDefault (Ids::ComboSVGInset, 4);
    setDefault (Ids::ArrowX, 0);
    setDefault (Ids::ArrowY, 0);
    setDefault (Ids::ArrowWidth, 0);
    setDefault (Ids::ArrowHeight, 0);
    setDefault (Ids::CornerRadius, 0);
    setDefault (Ids::RoundedAtTop, true);
    setDefault (Ids::RoundedAtBottom, true);
    setDefault (Ids::TextFont, "");
    setDefault (Ids::TextFontSize, 0);
    setDefault (Ids::TextColor, "ff555555");
    setDefault (Ids::DrawBackground, true);
    setDefault (Ids::CustomPopup, false);
    setDefault (Ids::PopupTextFont, "");
    setDefault (Ids::PopupBackgroundColor, "ff000000");
    setDefault (Ids::PopupTextColor, "ff555555");
    setDefault (Ids::ComboBoxColor, "ff000000");
    setDefault (Ids::OutLineColor, "ff555555");
    setDefault (Ids::PopupCustomTexts, "");
    initialiseFromNode();
}

PimComboBox::~PimComboBox()
{
    // The box would otherwise still point at the look and feel while both are being destroyed.
    comboBox.setLookAndFeel (nullptr);
}

void PimComboBox::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    Base::valueTreePropertyChanged (tree, property);
    if (tree != node)
        return;

    if (property == Ids::ComboOptions)
        Juce::setComboBoxItems (comboBox, node[property].toString());
    else if (property == Ids::ComboSVGOptions)
    {
        // Load first: the next call makes the box build its label again, and createComboBoxTextBox
        // then picks the silent label or the normal one.
        lookAndFeel->loadSvgDrawings();
        comboBox.lookAndFeelChanged();
    }
    else if (property == Ids::LabelTextJustification)
        comboBox.setJustificationType (justificationFromIndex (node[property]));
    else if (property == Ids::TextColor)
    {
        // One attribute colours both text and arrow, and the selected drawing follows too, since
        // its black parts take the text colour.
        lookAndFeel->setColour (juce::ComboBox::textColourId, Read::colour (node[property]));
        lookAndFeel->setColour (juce::ComboBox::arrowColourId, Read::colour (node[property]));
        // The box's text label copies the text colour only when it is made,
        // so it is made again; otherwise a panel that names its drawings
        // before its text colour shows its text in the old colour.
        comboBox.lookAndFeelChanged();
        comboBox.repaint();
    }
    else if (property == Ids::PopupBackgroundColor)
    {
        lookAndFeel->setColour (juce::PopupMenu::backgroundColourId, Read::colour (node[property]));
        comboBox.repaint();
    }
    else if (property == Ids::ComboSVGInset || property == Ids::ArrowX || property == Ids::ArrowY
             || property == Ids::ArrowWidth || property == Ids::ArrowHeight || property == Ids::CornerRadius
             || property == Ids::RoundedAtTop || property == Ids::RoundedAtBottom || property == Ids::TextFont
             || property == Ids::TextFontSize || property == Ids::DrawBackground)
        comboBox.repaint();
}

} // namespace Zo::PimLayout::Wrappers::Pim
