#pragma once

#include "analysis/app/Qel3WizardStepComponent.h"
#include "analysis/app/widgets/HorizontalComponentScrollView.h"
#include "toolkit/widgets/buttons/LambdaButton.h"

#include <memory>
#include <vector>

namespace Zo::Products::Qel3::Analysis::Steps
{
/** One card of the microphone page: its picture, texts and the value it
    writes to its key. */
struct MicCard
{
    juce::String imagePath, title, subtitle;
    juce::Identifier key;
    juce::String value;
};

/** The four microphones in card order; built once, thread-safely. */
const std::vector<MicCard>& getMicCards();

/** The page "MicSelection": the three house microphones and a generic one
    as cards in a carousel; the generic card's button loads the calibration
    text of any other microphone into "CustomMicResponse". Message thread
    only. */
class MicSelectionComponent : public Qel3WizardStepComponent
{
public:
    explicit MicSelectionComponent (AnalysisContext& context);
    ~MicSelectionComponent() override;

    /** Selects the generic microphone and asks for its calibration file. */
    void loadCalibrationFile();
    /** What follows the choice of a file: its points and name are stored, or,
        when it gives no point, an alert names it and the calibration loaded
        before stays. */
    void loadCalibrationFrom (const juce::File& file);
    void showGenericMicInfo();
    void updateMicLabels();

    Widgets::HorizontalComponentScrollView& getScrollView() noexcept { return scrollView; }
    Pim::LambdaButton& getLoadButton() noexcept { return loadButton; }
    juce::FileChooser* getFileChooser() const noexcept { return chooser.get(); }

    /** Built once: a new size only lays the cards out again. */
    void resized() override;

private:
    void paintCard (Pim::LambdaButton& card, juce::Graphics& g, const MicCard& row, const juce::Image& image);
    void paintGenericCard (Pim::LambdaButton& card, juce::Graphics& g);
    void paintLoadButton (Pim::LambdaButton& button, juce::Graphics& g);

    Widgets::HorizontalComponentScrollView scrollView;
    Pim::LambdaButton loadButton { {} };
    std::unique_ptr<juce::FileChooser> chooser;
};
} // namespace Zo::Products::Qel3::Analysis::Steps
