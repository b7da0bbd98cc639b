/*
 * Connects JUCE controls to panel elements. A wrapper's constructor sets defaults and then calls
 * initialiseFromNode; from then on valueTreePropertyChanged lets Base act first and carries the
 * wrapper's own attributes over to the control. The two picture wrappers also reload when the
 * image loader reports new pictures, and ImageComponent may later swap its picture for a converted
 * OpenGL one. Those two use the resource manager without a null test, so it must exist before they
 * are built and until they are destroyed.
 */
#include "toolkit/layout/JuceWrappers.h"

#include "toolkit/layout/LayoutIds.h"
#include "toolkit/layout/PanelRules.h"
#include "toolkit/widgets/effects/ImageUtilities.h"

namespace Zo::PimLayout::Wrappers::Juce
{

//==============================================================================
void RightClickAwareImageButton::mouseDown (const juce::MouseEvent& e)
{
    // With right clicks disabled, a press of the right button never reaches juce::ImageButton, so
    // it neither shows the down state nor starts a click.
    if (rightClickEnabled || ! e.mods.isRightButtonDown())
        juce::ImageButton::mouseDown (e);
}

void RightClickAwareImageButton::mouseUp (const juce::MouseEvent& e)
{
    // On release, JUCE's modifiers still name the button that was let go, so the same test drops
    // the release that belongs to an ignored press.
    if (rightClickEnabled || ! e.mods.isRightButtonDown())
        juce::ImageButton::mouseUp (e);
}

void OpenGLAwareImageComponent::paint (juce::Graphics& g)
{
    if (! Zo::Pim::isOpenGLImage (getImage()))
    {
        juce::ImageComponent::paint (g);
        return;
    }
    // Maps y to height - y: in a component 100 high, 10 becomes 90. This turns a bottom-up image
    // the right way round.
    const auto flip = juce::AffineTransform::verticalFlip ((float) getHeight());
    g.addTransform (flip);
    juce::ImageComponent::paint (g);
    // The flip is its own inverse (90 goes back to 10), so applying it again restores the context
    // for whatever is painted next.
    g.addTransform (flip);
}

//==============================================================================
void setComboBoxItems (juce::ComboBox& box, const juce::String& itemList)
{
    // Replacing the list must not look like a user's choice, so listeners aren't told that the
    // selection went away.
    box.clear (juce::dontSendNotification);
    const auto items = parseMenuItemList (itemList);
    // Ids are the index plus one because JUCE uses id 0 for "nothing selected"; three items get 1,
    // 2 and 3.
    for (int i = 0; i < items.size(); ++i)
        box.addItem (items[i], i + 1);
}

ComboBox::ComboBox (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    // Keeps the box from taking keyboard focus when it is clicked.
    comboBox.setWantsKeyboardFocus (false);
    setDefault (Ids::ComboOptions, "none");
    setDefault (Ids::LabelTextJustification, 0);
    // Must follow the defaults, so the node is complete when it is read. In this body the combo
    // box exists and virtual calls reach this class, neither of which holds while Base's
    // constructor runs.
    initialiseFromNode();
}

ComboBox::~ComboBox() = default;

void ComboBox::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    Base::valueTreePropertyChanged (tree, property);
    // A ValueTree listener also hears of changes in child trees. Without this test, a child's
    // attribute of the same name would be applied to this control.
    if (tree != node)
        return;
    if (property == Ids::ComboOptions)
        setComboBoxItems (comboBox, node[property].toString());
    else if (property == Ids::LabelTextJustification)
        comboBox.setJustificationType (justificationFromIndex (node[property]));
}

//==============================================================================
HyperlinkButton::HyperlinkButton (juce::ValueTree element, ResourceManager* rm)
    : Base (std::move (element), rm), button ({}, juce::URL())
{
    setDefault (Ids::LinkText, "Some Text");
    setDefault (Ids::LinkURL, "");
    initialiseFromNode();
}

HyperlinkButton::~HyperlinkButton() = default;

void HyperlinkButton::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    Base::valueTreePropertyChanged (tree, property);
    if (tree != node)
        return;
    if (property == Ids::LinkText)
        button.setButtonText (node[property].toString());
    else if (property == Ids::LinkURL)
        button.setURL (juce::URL (node[property].toString()));
}

//==============================================================================
ImageButton::ImageButton (juce::ValueTree element, ResourceManager* rm)
    : Base (std::move (element), rm), button (std::make_unique<RightClickAwareImageButton>())
{
    setDefault (Ids::EnableRightClick, 0);
    setDefault (Ids::ButtonNormalImage, "");
    setDefault (Ids::ButtonOverImage, "");
    setDefault (Ids::ButtonDownImage, "");
    setDefault (Ids::ButtonClickingToggleState, 1);
    setDefault (Ids::RadioGroupId, 0);
    setDefault (Ids::RadioGroupValue, 0);
    setDefault (Ids::TriggerMode, false);
    setDefault (Ids::AlphaThreshold, 0.3);
    initialiseFromNode();
    // Registered only after the button has been set up from the node, so the loader's callback
    // finds a finished wrapper.
    if (auto* loader = resourceManager->getImageLoader())
        loader->addListener (this);
}

ImageButton::~ImageButton()
{
    // Must come before the button is released, since imagesChanged leads to reloadImages, which
    // uses the button unchecked.
    if (auto* loader = resourceManager->getImageLoader())
        loader->removeListener (this);
    button.reset();
}

void ImageButton::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    Base::valueTreePropertyChanged (tree, property);
    if (tree != node)
        return;
    const auto& v = node[property];
    if (property == Ids::EnableRightClick)
        button->setRightClickEnabled ((bool) v);
    else if (property == Ids::ButtonNormalImage || property == Ids::ButtonOverImage
             || property == Ids::ButtonDownImage || property == Ids::AlphaThreshold)
        reloadImages();
    else if (property == Ids::ButtonClickingToggleState)
        button->setClickingTogglesState ((bool) v);
    else if (property == Ids::RadioGroupId)
        button->setRadioGroupId ((int) v, juce::dontSendNotification);
    else if (property == Ids::RadioGroupValue)
        button->getProperties().set (Ids::Value, (int) v);
    else if (property == Ids::TriggerMode)
        button->getProperties().set (Ids::Trigger, (bool) v);
}

// Gathers the three state pictures and hands them over together. An empty name has a different
// fallback for each state: normal keeps the button's current picture, over uses the normal one
// just chosen, and down keeps what the button now reports. So clearing the normal name doesn't
// blank the button.
void ImageButton::reloadImages()
{
    const auto normalName = node[Ids::ButtonNormalImage].toString();
    const auto overName = node[Ids::ButtonOverImage].toString();
    const auto downName = node[Ids::ButtonDownImage].toString();
    const auto threshold = (float) (double) node[Ids::AlphaThreshold];

    auto normal = normalName.isNotEmpty() ? Read::image (resourceManager, normalName) : button->getNormalImage();
    auto over = overName.isNotEmpty() ? Read::image (resourceManager, overName) : normal;
    auto down = downName.isNotEmpty() ? Read::image (resourceManager, downName) : button->getDownImage();

    // A default-constructed colour is transparent, so the pictures are drawn without a tint.
    const juce::Colour none;
    // The flags leave the button's size alone, scale the pictures to it and keep their
    // proportions. The threshold decides where the mouse counts: at 0.3, pixels less than about
    // 30% opaque don't take clicks.
    button->setImages (false, true, true, normal, 1.0f, none, over, 1.0f, none, down, 1.0f, none, threshold);
}

//==============================================================================
ImageComponent::ImageComponent (juce::ValueTree element, ResourceManager* rm)
    : Base (std::move (element), rm), image (std::make_unique<OpenGLAwareImageComponent>())
{
    if (auto* converter = resourceManager->getOpenGLImageConverter())
        if (! converter->hasListener (this))
            converter->addListener (this);
    setDefault (Ids::ImagePath, "");
    initialiseFromNode();
    if (auto* loader = resourceManager->getImageLoader())
        loader->addListener (this);
}

ImageComponent::~ImageComponent()
{
    // Both sources are unregistered before the image component goes, because their callbacks use
    // it without a null test.
    if (auto* loader = resourceManager->getImageLoader())
        loader->removeListener (this);
    if (auto* converter = resourceManager->getOpenGLImageConverter())
        converter->removeListener (this);
    image.reset();
}

void ImageComponent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    Base::valueTreePropertyChanged (tree, property);
    if (tree == node && property == Ids::ImagePath)
        reloadImage();
}

// Shows the picture in two stages: the loaded image at once, then, if the converter accepts it,
// the converted one through imageConverted. Also runs when the OpenGL setting or the loader's
// pictures change.
void ImageComponent::reloadImage()
{
    image->setImage ({});
    // Forgets any conversion still under way, so its late result can't replace the new picture or
    // fill an emptied component.
    pendingRequest = 0;
    const auto path = node[Ids::ImagePath].toString();
    if (path.isEmpty())
        return;

    // The product always has an image loader; without one the image cache
    // stands in so that a bare builder still shows its pictures.
    const auto loaded = Read::image (resourceManager, path);
    image->setImage (loaded);

    auto* converter = resourceManager->getOpenGLImageConverter();
    // Conversion needs a converter, OpenGL turned on and a valid image that isn't an OpenGL image
    // already. Otherwise the loaded image stays as it is.
    if (converter == nullptr || ! useOpenGL || ! loaded.isValid() || Zo::Pim::isOpenGLImage (loaded))
        return;
    const auto id = converter->nextRequestId();
    // The id is kept only if the offer is accepted. It is stored after offer returns, so a result
    // delivered from inside that call would not match.
    if (converter->offer (id, loaded))
        pendingRequest = id;
}

void ImageComponent::imageConverted (const juce::Image& converted, juce::int64 requestId)
{
    // Takes only the latest request's result: if 7 is pending and a reload replaces it with 8, the
    // answer to 7 is dropped. Since 0 means "nothing pending", a request id of 0 must be ruled
    // out, or it would match the idle state.
    if (requestId != 0 && requestId == pendingRequest)
    {
        // Cleared so that a repeated answer with the same id has no effect.
        pendingRequest = 0;
        image->setImage (converted);
    }
}

//==============================================================================
Label::Label (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    setDefault (Ids::LabelText, "Insert text");
    setDefault (Ids::LabelTextJustification, 0);
    setDefault (Ids::LabelFont, "");
    setDefault (Ids::LabelFontSize, 12);
    setDefault (Ids::LabelFontKerning, 0);
    setDefault (Ids::LabelTextColor, "ffffffff");
    setDefault (Ids::LabelBackgroundColor, "0");
    setDefault (Ids::EditorTextColor, "ffffffff");
    setDefault (Ids::EditorHighlightedTextColor, "ff000000");
    setDefault (Ids::EditorHighlightColor, "ffffffff");
    setDefault (Ids::EditorBackgroundColor, "0");
    setDefault (Ids::EditorCaretColor, "ffffffff");
    setDefault (Ids::EditorOutlineColor, "0");
    initialiseFromNode();
}

Label::~Label() = default;

void Label::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    Base::valueTreePropertyChanged (tree, property);
    // applyLabelProperty returns true once it has dealt with the attribute; what it leaves over is
    // handled below.
    if (tree != node || applyLabelProperty (label, node, property, resourceManager, true))
        return;
    if (property == Ids::LabelTextJustification)
        label.setJustificationType (justificationFromIndex (node[property]));
    else if (property == Ids::EditorOutlineColor)
    {
        // JUCE has separate outline colours for a focused and an unfocused editor; setting both
        // keeps the outline the same while text is edited.
        label.setColour (juce::TextEditor::outlineColourId, Read::colour (node[property]));
        label.setColour (juce::TextEditor::focusedOutlineColourId, Read::colour (node[property]));
    }
}

//==============================================================================
Slider::Slider (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    setDefault (Ids::SliderStyle, 0);
    setDefault (Ids::SliderTextBoxStyle, 0);
    initialiseFromNode();
}

Slider::~Slider() = default;

void Slider::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    Base::valueTreePropertyChanged (tree, property);
    if (tree != node)
        return;
    const int v = node[property];
    // Indices beyond JUCE's enumerations name no style; a damaged panel
    // keeps the current one rather than handing JUCE a value it cannot
    // draw.
    if (property == Ids::SliderStyle)
    {
        if (v >= juce::Slider::LinearHorizontal && v <= juce::Slider::ThreeValueVertical)
            slider.setSliderStyle ((juce::Slider::SliderStyle) v);
    }
    else if (property == Ids::SliderTextBoxStyle)
    {
        // Only the position changes. The read-only state, the inverse of "editable", and the box's
        // width and height are read from the slider and passed back, as setTextBoxStyle sets all
        // four.
        if (v >= juce::Slider::NoTextBox && v <= juce::Slider::TextBoxBelow)
            slider.setTextBoxStyle ((juce::Slider::TextEntryBoxPosition) v, slider.isTextBoxEditable() == false,
                                    slider.getTextBoxWidth(), slider.getTextBoxHeight());
    }
}

//==============================================================================
TextButton::TextButton (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    setDefault (Ids::ButtonText, "Insert text");
    initialiseFromNode();
}

TextButton::~TextButton() = default;

void TextButton::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    Base::valueTreePropertyChanged (tree, property);
    if (tree == node && property == Ids::ButtonText)
        button.setButtonText (node[property].toString());
}

//==============================================================================
ToggleButton::ToggleButton (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    setDefault (Ids::ButtonToggleState, false);
    setDefault (Ids::ButtonTextLabel, "Insert text");
    initialiseFromNode();
}

ToggleButton::~ToggleButton() = default;

void ToggleButton::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    Base::valueTreePropertyChanged (tree, property);
    if (tree != node)
        return;
    // The state comes from the panel, not from a click, so button listeners aren't notified.
    if (property == Ids::ButtonToggleState)
        button.setToggleState ((bool) node[property], juce::dontSendNotification);
    else if (property == Ids::ButtonTextLabel)
        button.setButtonText (node[property].toString());
}

} // namespace Zo::PimLayout::Wrappers::Juce
