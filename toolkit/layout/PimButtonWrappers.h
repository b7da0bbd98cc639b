#pragma once

#include "toolkit/layout/WrapperBase.h"
#include "toolkit/widgets/buttons/ImageButton.h"
#include "toolkit/widgets/buttons/MultipleStatesButton.h"
#include "toolkit/widgets/drag/DragButton.h"
#include "toolkit/widgets/labels/CentredLabel.h"

namespace Zo::PimLayout::Wrappers::Pim
{

/** "PimImageButton": eight state pictures by name, one opacity per state
    and an alpha threshold for clicks. Fetches its pictures again when the
    image loader has sharper ones. */
class ImageButton : public Base,
                    public Zo::Pim::ImageLoader::Listener
{
public:
    ImageButton (juce::ValueTree element, ResourceManager* resourceManager);
    ~ImageButton() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &button; }
    void imagesChanged() override;

private:
    void setImage (const juce::Identifier& attribute);
    void setThreshold();
    void setOpacity (const juce::Identifier& attribute);

    Zo::Pim::ImageButton button { {} };
};

/** "PimMultipleStatesImageButton": one picture per state, named in a list
    inside one folder. */
class MultipleStatesImageButton : public Base,
                                  public Zo::Pim::ImageLoader::Listener
{
public:
    MultipleStatesImageButton (juce::ValueTree element, ResourceManager* resourceManager);
    ~MultipleStatesImageButton() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &button; }
    void imagesChanged() override { setStateImages(); }

private:
    void setStateImages();

    Zo::Pim::MultipleStatesImageButton button { {} };
};

/** "PimCentredLabel": a label whose text and editor are centred. */
class CentredLabel : public Base
{
public:
    CentredLabel (juce::ValueTree element, ResourceManager* resourceManager);
    ~CentredLabel() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &label; }

private:
    Zo::Pim::CentredLabel label { {}, {} };
};

/** "PimDragButton": a value changed by dragging, with its own look. */
class DragButton : public Base
{
public:
    DragButton (juce::ValueTree element, ResourceManager* resourceManager);
    ~DragButton() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &button; }

private:
    Zo::Pim::DragButton button;
};

} // namespace Zo::PimLayout::Wrappers::Pim
