/*
 * Declares the wrappers through which panel elements drive JUCE controls, with two small
 * subclasses that add right-click filtering and upright OpenGL painting. A wrapper owns its
 * control, hands out a plain pointer through getComponent, and keeps the control in step with its
 * tree node through valueTreePropertyChanged. The pointer is valid only while the wrapper lives,
 * so the component must not be deleted by whoever receives it.
 */
#pragma once

#include "toolkit/layout/OpenGLImageConverter.h"
#include "toolkit/layout/WrapperBase.h"

namespace Zo::PimLayout::Wrappers::Juce
{

/** A juce::ImageButton that can ignore right-button presses and releases. */
class RightClickAwareImageButton : public juce::ImageButton
{
public:
    RightClickAwareImageButton() = default;

    void setRightClickEnabled (bool enabled) noexcept { rightClickEnabled = enabled; }
    bool isRightClickEnabled() const noexcept { return rightClickEnabled; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    // Right clicks pass by default here, but the ImageButton wrapper sets its own default of 0,
    // which turns them off unless the panel asks for them.
    bool rightClickEnabled = true;
};

/** A juce::ImageComponent that paints OpenGL images (stored bottom-up)
    upright. */
class OpenGLAwareImageComponent : public juce::ImageComponent
{
public:
    void paint (juce::Graphics& g) override;
};

/** "ComboBox": items from "ComboOptions" (ids from 1, none selected). */
class ComboBox : public Base
{
public:
    ComboBox (juce::ValueTree element, ResourceManager* resourceManager);
    ~ComboBox() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &comboBox; }

private:
    juce::ComboBox comboBox;
};

/** Fills a combo box with the items of a panel's item list, ids from 1,
    nothing selected. */
void setComboBoxItems (juce::ComboBox& box, const juce::String& itemList);

// A link whose text and target come from "LinkText" and "LinkURL"; either can change without
// touching the other.
class HyperlinkButton : public Base
{
public:
    HyperlinkButton (juce::ValueTree element, ResourceManager* resourceManager);
    ~HyperlinkButton() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &button; }

private:
    juce::HyperlinkButton button;
};

// A button with pictures for its normal, over and down states, reloaded together when one of their
// names, the alpha threshold or the loader's pictures change.
class ImageButton : public Base,
                    public Zo::Pim::ImageLoader::Listener
{
public:
    ImageButton (juce::ValueTree element, ResourceManager* resourceManager);
    ~ImageButton() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return button.get(); }
    void imagesChanged() override { reloadImages(); }
    void reloadImages();

private:
    // Held by pointer so the destructor can release it explicitly, after the loader has been told
    // to stop calling.
    std::unique_ptr<RightClickAwareImageButton> button;
};

// Shows one picture and, where OpenGL is in use, replaces it with a converted copy once that is
// ready.
class ImageComponent : public Base,
                       public Zo::Pim::ImageLoader::Listener,
                       public OpenGLImageConverter::Listener
{
public:
    ImageComponent (juce::ValueTree element, ResourceManager* resourceManager);
    ~ImageComponent() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return image.get(); }
    void useOpenGLChanged() override { reloadImage(); }
    void imagesChanged() override { reloadImage(); }
    void imageConverted (const juce::Image& converted, juce::int64 requestId) override;
    void reloadImage();

private:
    std::unique_ptr<OpenGLAwareImageComponent> image;
    // Id of the conversion whose result is still wanted, or 0 for none. reloadImage resets it,
    // which makes earlier requests stale.
    juce::int64 pendingRequest = 0;
};

// A text label that also carries the colours of the editor opened on it. Most attributes go
// through the shared applyLabelProperty; justification and editor outline are handled here.
class Label : public Base
{
public:
    Label (juce::ValueTree element, ResourceManager* resourceManager);
    ~Label() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &label; }

private:
    juce::Label label;
};

// A plain JUCE slider whose style and text box position are given as JUCE enumeration indices; an
// index out of range leaves the present setting alone.
class Slider : public Base
{
public:
    Slider (juce::ValueTree element, ResourceManager* resourceManager);
    ~Slider() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &slider; }

private:
    juce::Slider slider;
};

// Adds a single attribute, "ButtonText", to what Base handles.
class TextButton : public Base
{
public:
    TextButton (juce::ValueTree element, ResourceManager* resourceManager);
    ~TextButton() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &button; }

private:
    juce::TextButton button;
};

// Takes its caption and on/off state from the node. Nothing here writes a user's click back to
// "ButtonToggleState".
class ToggleButton : public Base
{
public:
    ToggleButton (juce::ValueTree element, ResourceManager* resourceManager);
    ~ToggleButton() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &button; }

private:
    juce::ToggleButton button;
};

} // namespace Zo::PimLayout::Wrappers::Juce
