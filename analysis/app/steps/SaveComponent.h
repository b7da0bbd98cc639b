#pragma once

#include "analysis/app/Qel3WizardStepComponent.h"
#include "analysis/app/widgets/HorizontalComponentScrollView.h"
#include "common/state/UpdateFunction.h"

#include <memory>

namespace Zo::Products::Qel3::Analysis::Steps
{
/** The page "Save": the correction's name in an editable label (with the
    saved names offered in a drop-down), the monitor model as one card per
    catalogue row in a carousel bound to "CorrectionSpeaker", and Next, which
    asks before replacing a saved correction of the same name, saves, and
    moves on to "Done" only when the file was written. Message thread,
    except the save itself: the spectra are computed and the file written on
    a thread of its own while Next shows how far it got. */
class SaveComponent : public Qel3WizardStepComponent,
                      private juce::Timer
{
public:
    explicit SaveComponent (AnalysisContext& context);
    ~SaveComponent() override;

    /** A name counts only with a character that is not a space. */
    static bool isUsableName (const juce::String& name);
    /** Whether a saved measurement of exactly this name (letter case counts)
        is listed in either results folder. */
    static bool isNameTaken (const juce::String& name);

    void updateNextEnabled();
    /** Refills the drop-down from the results folders and opens it. */
    void showSavedCorrections();
    /** Fills the drop-down with the saved names of both results folders;
        choosing one writes it to "CorrectionName". */
    void refillSavedCorrections();
    void showSpeaker();
    void onNext();
    /** Starts the save; on success "Done", else an alert with the reason and
        the page stays. Until it ends Next shows the progress and both Next
        and Back are disabled. */
    void save();
    bool isSaving() const noexcept { return saving != nullptr; }

    static void paintSpeakerCard (juce::Button& card, juce::Graphics& g, const juce::Image& image);

    Widgets::HorizontalComponentScrollView& getScrollView() noexcept { return view; }

    void resized() override;

private:
    class SaveThread;

    void timerCallback() override;
    void finishSave();
    void showBusy (bool busy, double progress);
    void showOverwriteQuestion (const juce::String& name);
    void showSaveError (const juce::String& reason);

    Common::State::UpdateFunction nameFunction;
    Common::State::UpdateFunction speakerFunction;
    Widgets::HorizontalComponentScrollView view;
    std::unique_ptr<SaveThread> saving;
    juce::String nextText; // the button's own while it shows the progress
};
} // namespace Zo::Products::Qel3::Analysis::Steps
