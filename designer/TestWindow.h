#pragma once

#include "designer/ApplicationInterface.h"
#include "toolkit/core/PanelResources.h"
#include "toolkit/layout/Builder.h"

namespace Zo::Facewright
{

/** A document's panel built exactly as the products build it: live,
    clickable widgets with the images and fonts of the pack settings. It
    shares the document's tree: adding, removing or reordering elements
    rebuilds it, other property changes reach the widgets through their
    wrappers, and the panel's "Width" and "Height" size it. Message thread,
    but for the image loader's thread. */
class TestComponent : public juce::Component,
                      public juce::ValueTree::Listener,
                      public juce::ChangeListener,
                      private juce::AsyncUpdater
{
public:
    explicit TestComponent (juce::ValueTree panel);
    ~TestComponent() override;

    void setPanel (juce::ValueTree panel);
    void rebuild();
    /** Adds the pack settings' locations that are not yet listed; earlier
        ones stay, and win for entries they hold. */
    void addPackLocations();

    Zo::PimLayout::Interface::Builder* getBuilder() const noexcept { return builder.get(); }
    juce::ValueTree& getPanel() noexcept { return panel; }
    int getNumBuilds() const noexcept { return numBuilds; }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void structureChanged (const juce::ValueTree& parent);
    void handleAsyncUpdate() override;

    juce::ValueTree panel;
    Zo::Pim::PanelResources panelResources;
    std::unique_ptr<Zo::PimLayout::Interface::Builder> builder;
    juce::ChangeBroadcaster* preferences = nullptr;
    bool building = false;
    int numBuilds = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestComponent)
};

/** The window of the test component; the application keeps at most one. */
class TestWindow : public juce::DocumentWindow
{
public:
    TestWindow (juce::ValueTree panel, ApplicationInterface* application);
    ~TestWindow() override;

    void setPanel (juce::ValueTree panel);
    TestComponent& getTestComponent() noexcept { return *component; }

    /** Asks the application to close (and delete) the window. */
    void closeButtonPressed() override;

private:
    ApplicationInterface* application;
    std::unique_ptr<TestComponent> component;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestWindow)
};

} // namespace Zo::Facewright
