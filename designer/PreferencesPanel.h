#pragma once

#include "designer/ApplicationInterface.h"
#include "designer/FilePathPropertyComponent.h"

namespace Zo::Facewright
{

/** The content of the "Preferences" window: the four resource locations
    ("Pak 1" .. "Pak 4" of the preferences file) and the auto-save switch,
    which starts unticked whatever the application's state. Message thread
    only. */
class PreferencesPanel : public juce::Component
{
public:
    explicit PreferencesPanel (ApplicationInterface* application);
    ~PreferencesPanel() override;

    /** Makes the four rows anew from the preferences file. */
    void buildPackRows();

    juce::ToggleButton& getEnableToggle() noexcept { return enableToggle; }
    FilePathPropertyComponent* getPackRow (int index) const { return packRows[index]; }
    int getNumPackRows() const noexcept { return packRows.size(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    ApplicationInterface* application;
    juce::Label resourcesHeading, autoSaveHeading, enableLabel;
    juce::ToggleButton enableToggle;
    juce::OwnedArray<FilePathPropertyComponent> packRows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreferencesPanel)
};

} // namespace Zo::Facewright
