/*
 * Builds a settings page with one path row per stored resource key and a toggle whose state is
 * handed to the application. Row values are taken from the user settings when the rows are made,
 * in the constructor and on each later call of buildPackRows, which then lays out the page because
 * new rows have no bounds yet.
 */
#include "designer/PreferencesPanel.h"

#include "designer/CommonData.h"

namespace Zo::Facewright
{

PreferencesPanel::PreferencesPanel (ApplicationInterface* app) : application (app)
{
    resourcesHeading.setText ("Resources", juce::dontSendNotification);
    autoSaveHeading.setText ("Auto-Save", juce::dontSendNotification);
    enableLabel.setText ("Enable", juce::dontSendNotification);
    for (auto* label : { &resourcesHeading, &autoSaveHeading, &enableLabel })
    {
        addAndMakeVisible (*label);
        label->setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 18.0f, juce::Font::bold));
        label->setJustificationType (juce::Justification::centredLeft);
    }
    // The loop above gave this label the bold heading font too, so the smaller font has to be set
    // after it.
    enableLabel.setFont (juce::Font (15.0f));

    buildPackRows();

    addAndMakeVisible (enableToggle);
    enableToggle.onClick = [this] {
        if (application != nullptr)
            application->setAutoSave (enableToggle.getToggleState());
    };
}

PreferencesPanel::~PreferencesPanel() = default;

void PreferencesPanel::buildPackRows()
{
    packRows.clear();
    // Without user settings the rows still appear, each with empty text.
    auto* settings = CommonData::getInstance()->getUserSettings();
    for (int n = 1; n <= CommonData::numPackSettings; ++n)
    {
        const auto key = CommonData::packSettingKey (n);
        juce::Value value (settings != nullptr ? settings->getValue (key) : juce::String());
        auto* row = packRows.add (new FilePathPropertyComponent (value, key, "*", {}));
        addAndMakeVisible (row);
    }
    resized();
}

void PreferencesPanel::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

// With four rows, their tops are at 50, 80, 110 and 140, the last one ends at 165, the auto-save
// heading goes to 185 and the toggle to 225.
void PreferencesPanel::resized()
{
    const auto width = getWidth();
    resourcesHeading.setBounds (10, 10, width - 20, 20);
    auto y = resourcesHeading.getBottom() + 20;
    auto lastBottom = y;
    for (auto* row : packRows)
    {
        row->setBounds (10, y, width - 20, 25);
        lastBottom = row->getBottom();
        y += 30;
    }
    autoSaveHeading.setBounds (10, lastBottom + 20, width - 20, 20);
    const auto y2 = autoSaveHeading.getBottom() + 20;
    enableLabel.setBounds (10, y2, 100, 25);
    // The toggle lies inside the label's bounds, which run from x 10 to 110. Added after the
    // label, it is in front and receives the clicks.
    enableToggle.setBounds (60, y2, 25, 25);
}

} // namespace Zo::Facewright
