#pragma once

#include "toolkit/layout/WrapperBase.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/layout/LambdaComponent.h"

namespace Zo::PimLayout::Wrappers::Pim
{

/** "PimLambdaButton": a toolkit button painted by the custom factory's
    painter that "PaintFunction" selects. */
class LambdaButton : public Base
{
public:
    LambdaButton (juce::ValueTree element, ResourceManager* resourceManager);
    ~LambdaButton() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &button; }

private:
    Zo::Pim::LambdaButton button { {} };
    juce::ValueTree paintModifierNode;
};

/** "PimLambdaComponent": a toolkit component painted by the selected
    painter. */
class LambdaComponent : public Base
{
public:
    LambdaComponent (juce::ValueTree element, ResourceManager* resourceManager);
    ~LambdaComponent() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::Component* getComponent() override { return &component; }

private:
    Zo::Pim::LambdaComponent component;
    juce::ValueTree paintModifierNode;
};

} // namespace Zo::PimLayout::Wrappers::Pim
