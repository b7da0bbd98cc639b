/*
 * Connects four widgets to the attributes of their elements: an image button, a button with a
 * picture per state, a centred label and a drag button. Each constructor fills in missing
 * attributes before it calls initialiseFromNode, and valueTreePropertyChanged then carries single
 * changes to the widget. Attributes that depend on each other, such as a font and its size or a
 * folder and its names, are read together from the element whenever one of them changes. The two
 * picture buttons also register with the image loader, if there is one, and fetch their pictures
 * again when it reports new ones.
 */
#include "toolkit/layout/PimButtonWrappers.h"

#include "toolkit/layout/LayoutIds.h"
#include "toolkit/layout/PanelRules.h"

namespace Zo::PimLayout::Wrappers::Pim
{
namespace
{
    // The image attributes of "PimImageButton" in the widget's slot order:
    // normal, over, down, disabled off, then the same on.
    const juce::Identifier* const imageSlots[] = { &Ids::ButtonOffPath, &Ids::ButtonOverOff, &Ids::ButtonDownOff,
                                                   &Ids::ButtonDisabledOff, &Ids::ButtonOnPath, &Ids::ButtonOverOn,
                                                   &Ids::ButtonDownOn, &Ids::ButtonDisabledOn };

    // The order has to match imageSlots, because setImage uses one index for both arrays.
    std::array<juce::Image, 8> currentImages (const Zo::Pim::ImageButton& b)
    {
        return { b.getNormalOffImage(), b.getOverOffImage(), b.getDownOffImage(), b.getDisabledOffImage(),
                 b.getNormalOnImage(), b.getOverOnImage(), b.getDownOnImage(), b.getDisabledOnImage() };
    }

    void setAll (Zo::Pim::ImageButton& b, const std::array<juce::Image, 8>& i, float threshold)
    {
        // Pictures and threshold can only be set together here, so a caller that changes one of
        // them must read the others back first.
        b.setImages (false, true, true, i[0], i[1], i[2], i[3], i[4], i[5], i[6], i[7], threshold);
    }
} // namespace

//==============================================================================
ImageButton::ImageButton (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    // Only the two normal pictures get a default. The other six attributes may stay absent, which
    // setImage treats like an empty name.
    setDefault (Ids::ButtonOffPath, "");
    setDefault (Ids::ButtonOnPath, "");
    setDefault (Ids::OpacityOnOff, 1.0);
    setDefault (Ids::OpacityOver, 1.0);
    setDefault (Ids::OpacityDown, 1.0);
    setDefault (Ids::OpacityDisabled, 1.0);
    // Empty text is read as a threshold of 0.
    setDefault (Ids::AlphaThreshold, "");
    setDefault (Ids::ClickingToggleState, 1);
    setDefault (Ids::RadioGroupId, 0);
    setDefault (Ids::RadioGroupValue, 0);
    initialiseFromNode();
    // The resource manager itself must not be null here, although the Read helpers accept that;
    // only the loader is optional.
    if (auto* loader = resourceManager->getImageLoader())
        loader->addListener (this);
    button.setViewportIgnoreDragFlag (true);
}

ImageButton::~ImageButton()
{
    // Has to reach the same loader as the constructor did, since a listener left behind would be
    // called after its destruction.
    if (auto* loader = resourceManager->getImageLoader())
        loader->removeListener (this);
}

void ImageButton::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& p)
{
    Base::valueTreePropertyChanged (tree, p);
    // A ValueTree listener also hears about changes in nested elements, and those must not be
    // applied to this widget.
    if (tree != node)
        return;
    for (const auto* slot : imageSlots)
        if (p == *slot)
            return setImage (p);

    // RadioGroupValue alters nothing in the button's behaviour here; it is kept as an int among
    // the component's properties under Ids::Value. The group id is set without a notification, so
    // loading a panel does not look like a click.
    if (p == Ids::AlphaThreshold)
        setThreshold();
    else if (p == Ids::OpacityOnOff || p == Ids::OpacityOver || p == Ids::OpacityDown || p == Ids::OpacityDisabled)
        setOpacity (p);
    else if (p == Ids::ClickingToggleState)
        button.setClickingTogglesState ((bool) node[p]);
    else if (p == Ids::RadioGroupId)
        button.setRadioGroupId ((int) node[p], juce::dontSendNotification);
    else if (p == Ids::RadioGroupValue)
        button.getProperties().set (Ids::Value, (int) node[p]);
}

void ImageButton::setImage (const juce::Identifier& attribute)
{
    const auto name = node[attribute].toString();
    // Clearing a name keeps the picture that was there before.
    if (name.isEmpty())
        return;
    auto images = currentImages (button);
    // Replaces one slot and hands the other seven back as they were: ButtonDownOn sits at index 6,
    // so only images[6] is fetched.
    for (size_t i = 0; i < images.size(); ++i)
        if (attribute == *imageSlots[i])
            images[i] = Read::image (resourceManager, name);
    // Stored panels rely on this: a new picture lets clicks through
    // everywhere until the threshold is applied again.
    setAll (button, images, 0.0f);
}

void ImageButton::setThreshold()
{
    setAll (button, currentImages (button), node[Ids::AlphaThreshold].toString().getFloatValue());
}

void ImageButton::setOpacity (const juce::Identifier& attribute)
{
    // The opacity goes to one picture, chosen by whether the button is on at this moment:
    // OpacityOver picks the over picture of the on set while it is on, and that of the off set
    // otherwise. Toggling the button later does not run this again.
    const bool on = button.getToggleState();
    juce::Image image;
    if (attribute == Ids::OpacityOnOff)
        image = on ? button.getNormalOnImage() : button.getNormalOffImage();
    else if (attribute == Ids::OpacityOver)
        image = on ? button.getOverOnImage() : button.getOverOffImage();
    else if (attribute == Ids::OpacityDown)
        image = on ? button.getDownOnImage() : button.getDownOffImage();
    else
        image = on ? button.getDisabledOnImage() : button.getDisabledOffImage();
    button.setImageOpacity (image, (float) (double) node[attribute]);
}

void ImageButton::imagesChanged()
{
    for (const auto* id : { &Ids::ButtonOffPath, &Ids::ButtonOnPath, &Ids::ButtonOverOff, &Ids::ButtonOverOn,
                            &Ids::ButtonDownOff, &Ids::ButtonDownOn, &Ids::ButtonDisabledOff, &Ids::ButtonDisabledOn })
        setImage (*id);
    // Must come last, because each picture set above put the threshold back to 0. A stored 0.5
    // takes effect again only through this call.
    setThreshold();
}

//==============================================================================
MultipleStatesImageButton::MultipleStatesImageButton (juce::ValueTree element, ResourceManager* rm)
    : Base (std::move (element), rm)
{
    setDefault (Ids::ImagesFolder, "");
    setDefault (Ids::ImageNames, "");
    initialiseFromNode();
    if (auto* loader = resourceManager->getImageLoader())
        loader->addListener (this);
}

MultipleStatesImageButton::~MultipleStatesImageButton()
{
    if (auto* loader = resourceManager->getImageLoader())
        loader->removeListener (this);
}

void MultipleStatesImageButton::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& p)
{
    Base::valueTreePropertyChanged (tree, p);
    // Either attribute rebuilds the whole list, since each path needs both the folder and a name.
    if (tree == node && (p == Ids::ImagesFolder || p == Ids::ImageNames))
        setStateImages();
}

void MultipleStatesImageButton::setStateImages()
{
    const auto folder = node[Ids::ImagesFolder].toString();
    auto names = juce::StringArray::fromTokens (node[Ids::ImageNames].toString(), true);
    // Two blanks in a row give an empty token, which would add a picture of its own and move each
    // later state up by one.
    names.removeEmptyStrings();
    juce::Array<juce::Image> images;
    // A picture that cannot be found is still added as an invalid image, so the states after it
    // keep their numbers.
    for (auto name : names)
    {
        // Quotes let a name contain blanks: with the folder keys, "key up.png" becomes keys/key
        // up.png.
        name = name.unquoted();
        // The product always gives an image loader; the image cache stands in
        // for bare builders.
        images.add (Read::image (resourceManager, folder + "/" + name));
    }
    button.setImages (images);
}

//==============================================================================
CentredLabel::CentredLabel (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    // Fixed here and not read from an attribute.
    label.setJustificationType (juce::Justification::centred);
    setDefault (Ids::LabelText, "Insert text");
    setDefault (Ids::LabelFont, "");
    setDefault (Ids::LabelFontSize, 12);
    setDefault (Ids::LabelTextColor, "ffffffff");
    // Zero is a fully transparent colour, so by default no background shows.
    setDefault (Ids::LabelBackgroundColor, "0");
    setDefault (Ids::EditorTextColor, "ffffffff");
    setDefault (Ids::EditorHighlightedTextColor, "ff000000");
    setDefault (Ids::EditorHighlightColor, "ffffffff");
    setDefault (Ids::EditorBackgroundColor, "0");
    setDefault (Ids::EditorCaretColor, "ffffffff");
    initialiseFromNode();
}

CentredLabel::~CentredLabel() = default;

void CentredLabel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& p)
{
    Base::valueTreePropertyChanged (tree, p);
    // Kerning is switched off for this element type, so LabelFontKerning has no effect. The result
    // is ignored because other attributes need no work here.
    if (tree == node)
        applyLabelProperty (label, node, p, resourceManager, false);
}

//==============================================================================
DragButton::DragButton (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    setDefault (Ids::Editable, false);
    // The float is widened, so the element holds about 0.3000000119 and the handler's cast back to
    // float gives exactly 0.3f.
    setDefault (Ids::Sensibility, (double) 0.3f);
    setDefault (Ids::DrawBackground, true);
    setDefault (Ids::DrawBorder, true);
    setDefault (Ids::DrawShadow, true);
    setDefault (Ids::DrawLight, true);
    setDefault (Ids::CornerRadius, 4.0);
    setDefault (Ids::Font, "");
    setDefault (Ids::FontSize, 12);
    setDefault (Ids::TextOffColour, "ff484848");
    setDefault (Ids::TextOnColour, "ffa9a9a9");
    setDefault (Ids::BackgroundOffColour1, "ff2c2c2c");
    setDefault (Ids::BackgroundOffColour2, "ff252525");
    setDefault (Ids::BackgroundOnColour1, "ff212121");
    setDefault (Ids::BackgroundOnColour2, "ff1f1f1f");
    initialiseFromNode();
}

DragButton::~DragButton() = default;

void DragButton::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& p)
{
    Base::valueTreePropertyChanged (tree, p);
    if (tree != node)
        return;
    const auto& v = node[p];
    // Font and FontSize share a branch that reads both attributes, so whichever arrives last
    // leaves the right font. The font size goes through text, while the other numbers are
    // converted directly from the stored value.
    if (p == Ids::Editable)
        button.setEditable ((bool) v);
    else if (p == Ids::Sensibility)
        button.setSensibility ((float) (double) v);
    else if (p == Ids::DrawBackground)
        button.setDrawBackground ((bool) v);
    else if (p == Ids::DrawBorder)
        button.setDrawBorder ((bool) v);
    else if (p == Ids::DrawShadow)
        button.setDrawShadow ((bool) v);
    else if (p == Ids::DrawLight)
        button.setDrawLight ((bool) v);
    else if (p == Ids::CornerRadius)
        button.setCornerRadius ((float) (double) v);
    else if (p == Ids::Font || p == Ids::FontSize)
        button.setFont (Read::font (resourceManager, node[Ids::Font].toString(), node[Ids::FontSize].toString().getFloatValue()));
    else if (p == Ids::TextOffColour)
        button.setTextOffColour (Read::colour (v));
    else if (p == Ids::TextOnColour)
        button.setTextOnColour (Read::colour (v));
    else if (p == Ids::BackgroundOffColour1)
        button.setBackgroundOffColour1 (Read::colour (v));
    else if (p == Ids::BackgroundOffColour2)
        button.setBackgroundOffColour2 (Read::colour (v));
    else if (p == Ids::BackgroundOnColour1)
        button.setBackgroundOnColour1 (Read::colour (v));
    else if (p == Ids::BackgroundOnColour2)
        button.setBackgroundOnColour2 (Read::colour (v));
}

} // namespace Zo::PimLayout::Wrappers::Pim
