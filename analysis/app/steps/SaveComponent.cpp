/*
 * Takes the name and monitor model of a correction from the root node and writes the measurement
 * to a file. Next runs onNext, which goes to save directly or through the overwrite question; save
 * gathers a record and hands it to a SaveThread. A timer polls that thread, shows its progress on
 * Next and calls finishSave once it has ended, which stores the spectra and opens "Done" or an
 * alert. The pointer "saving" ties this together: while it is set, no second save starts and name
 * changes leave Next alone.
 */
#include "analysis/app/steps/SaveComponent.h"

#include "analysis/app/AnalysisContext.h"
#include "common/gui/binding/MeasurementComboBox.h"
#include "common/gui/windows/AlertWindow.h"
#include "common/state/AnalysisIds.h"
#include "common/state/MeasurementRecord.h"
#include "common/state/MonitorModelCatalogue.h"
#include "common/state/ProductContext.h"
#include "common/state/ProductFolders.h"
#include "toolkit/layout/Builder.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/labels/CentredLabel.h"

#include <atomic>
#include <utility>

namespace Zo::Products::Qel3::Analysis::Steps
{
namespace Keys = Common::State::AnalysisIds;

// The spectra and the file, away from the message thread: the record holds
// references to the recordings, which the node keeps unchanged meanwhile
// (buffers are replaced, never written in place).
class SaveComponent::SaveThread : public juce::Thread
{
public:
    explicit SaveThread (std::unique_ptr<Common::State::MeasurementRecord> r)
        : juce::Thread ("Qel3 save"), record (std::move (r))
    {
    }
    // Waits without a time limit, because run() uses the members below, and these are destroyed as
    // soon as this body returns.
    ~SaveThread() override { waitForThreadToExit (-1); }

    void run() override
    {
        // The two analyses take about as long as the writing.
        record->computeSpectra();
        // The first half of the range covers the spectra and jumps in one step; the writer's own
        // share fills the second half, so a share of 0.4 gives 0.7, shown as "Saving 70%".
        progress = 0.5;
        file = record->saveToFile (&error, [this] (double share) { progress = 0.5 + 0.5 * share; });
        progress = 1.0;
    }

    // Used by the worker until run() returns; the page touches it again only after waiting for the
    // thread.
    std::unique_ptr<Common::State::MeasurementRecord> record;
    // Atomic because the worker writes it while the page's timer reads it.
    std::atomic<double> progress { 0.0 };
    juce::File file;    // read after the thread ended
    juce::String error; // the same
};

SaveComponent::SaveComponent (AnalysisContext& c) : Qel3WizardStepComponent (c, findWizardStep ("Save"))
{
    auto& controller = getWidgetController();

    if (auto* label = findWidget<Pim::CentredLabel> ("Save"))
        controller.bindLabel (label, Keys::CorrectionName);

    auto* select = findWidget<Pim::LambdaButton> ("SelectButton");
    auto* combo = findWidget<juce::ComboBox> ("ComboBox");
    if (select != nullptr && combo != nullptr)
    {
        // The button is what the user sees and clicks; the combo box only
        // lends it its pop-up list.
        combo->setInterceptsMouseClicks (false, false);
        if (auto* builder = getBuilder())
            if (auto node = builder->getNode ("ComboBox"); node.isValid())
                node.setProperty ("TextColor", "0", nullptr);
        select->setClickFunction ([this] (Pim::LambdaButton*) { showSavedCorrections(); });
    }

    for (const auto& row : Common::State::getMonitorModelCatalogue())
    {
        auto* card = new Pim::LambdaButton ({});
        const auto image = getContext().getImageLoader().getImage (row.imagePath);
        // The image is captured by value, so the paint function keeps its own reference to the
        // shared pixel data after this loop has moved on.
        card->setPaintFunction ([image] (Pim::LambdaButton* b, juce::Graphics& g) { paintSpeakerCard (*b, g, image); });
        controller.bindRadioButton (card, Keys::CorrectionSpeaker, Common::State::formatSpeakerId (row.id));
        view.addItem (card);
    }
    addAndMakeVisible (view);

    if (auto* right = findWidget<Pim::LambdaButton> ("RightArrow"))
    {
        right->setClickFunction ([this] (Pim::LambdaButton*) { view.scrollRight(); });
        view.setCanScrollRightFunction ([right] (bool can) { right->setVisible (can); });
    }
    if (auto* left = findWidget<Pim::LambdaButton> ("LeftArrow"))
    {
        left->setClickFunction ([this] (Pim::LambdaButton*) { view.scrollLeft(); });
        view.setCanScrollLeftFunction ([left] (bool can) { left->setVisible (can); });
    }
    // Comes after the arrow functions are set: the change of size makes the view lay out its cards
    // and report to both arrows whether they are needed.
    view.setBounds (587, 386, 488, 156);

    speakerFunction.setCallback ([this] { showSpeaker(); });
    speakerFunction.setKeys ({ Keys::CorrectionSpeaker });
    speakerFunction.attachTo (&controller, true);

    if (auto* next = getNextButton())
        next->setClickFunction ([this] (Pim::LambdaButton*) { onNext(); });

    nameFunction.setCallback ([this] { updateNextEnabled(); });
    nameFunction.setKeys ({ Keys::CorrectionName });
    nameFunction.attachTo (&controller, true);
}

SaveComponent::~SaveComponent()
{
    // Resetting the thread blocks until the worker has ended, so closing the page during a save
    // can hold up the message thread. As finishSave does not run on this path, the spectra do not
    // reach the root node.
    stopTimer();
    // A save that started is finished: the file is complete or untouched.
    saving.reset();
    nameFunction.detach();
    speakerFunction.detach();
}

bool SaveComponent::isUsableName (const juce::String& name) { return name.trim().isNotEmpty(); }

// Reads the folders anew on each call, so files added meanwhile count. Only the last extension is
// dropped: a file "Studio.A" plus its extension takes the name "Studio.A", not "Studio".
bool SaveComponent::isNameTaken (const juce::String& name)
{
    for (const auto& file : Common::listMeasurementFiles())
        if (file.getFileNameWithoutExtension() == name)
            return true;
    return false;
}

void SaveComponent::updateNextEnabled()
{
    // During a save showBusy decides about Next; without this return, editing the name would
    // enable the button again halfway through.
    if (saving != nullptr)
        return;
    if (auto* next = getNextButton())
        next->setEnabled (isUsableName (getContext().getRootNode().getProperty (Keys::CorrectionName).toString()));
}

void SaveComponent::refillSavedCorrections()
{
    if (auto* combo = findWidget<juce::ComboBox> ("ComboBox"))
        Common::bindMeasurementComboBox (getContext(), *combo, Keys::CorrectionName);
}

void SaveComponent::showSavedCorrections()
{
    // Refilled before each opening, so the list matches the files present now. With no saved names
    // no empty pop-up opens.
    refillSavedCorrections();
    if (auto* combo = findWidget<juce::ComboBox> ("ComboBox"); combo != nullptr && combo->getNumItems() > 0)
        combo->showPopup();
}

void SaveComponent::showSpeaker()
{
    const auto id = Common::State::parseSpeakerId (getContext().getRootNode().getProperty (Keys::CorrectionSpeaker).toString());
    // Relies on the constructor adding the cards in catalogue order: the row index of a model is
    // also the index of its card.
    view.scrollToShow (Common::State::monitorModelIndex (id));
}

void SaveComponent::onNext()
{
    const auto name = getContext().getRootNode().getProperty (Keys::CorrectionName).toString();
    // Tested here again, so that a blank name is refused whatever the state of the button.
    if (! isUsableName (name))
        return;
    if (isNameTaken (name))
        showOverwriteQuestion (name);
    else
        save();
}

void SaveComponent::save()
{
    // The overwrite alert calls this too. Replacing a running SaveThread would destroy it, and its
    // destructor would block the message thread until the file is written.
    if (saving != nullptr)
        return;
    // Gathered before the thread starts, so that the node tree is read on the message thread only.
    // A null record ends the attempt before the page turns busy.
    auto record = Common::State::MeasurementRecord::gatherFromAnalysisNode (getContext().getRootNode());
    if (record == nullptr)
    {
        showSaveError ("The recordings of the microphone positions are incomplete; nothing was saved.");
        return;
    }
    // Set before the timer starts, since timerCallback takes an empty pointer as a sign to stop.
    // The timer then polls about every 50 ms.
    saving = std::make_unique<SaveThread> (std::move (record));
    showBusy (true, 0.0);
    saving->startThread();
    startTimerHz (20);
}

void SaveComponent::timerCallback()
{
    if (saving == nullptr)
    {
        stopTimer();
        return;
    }
    // The worker never calls the page; polling from here keeps all access to components and nodes
    // on the message thread.
    if (saving->isThreadRunning())
        showBusy (true, saving->progress.load());
    else
        finishSave();
}

void SaveComponent::finishSave()
{
    stopTimer();
    // Moving the pointer out ends the saving state at once, so name changes act on Next again,
    // while the thread object lives on until this function returns. The wait makes sure that the
    // file and error text are final before they are read.
    auto done = std::move (saving);
    done->waitForThreadToExit (-1);
    showBusy (false, 1.0);

    // The spectra are the measurement's result whether or not it could be
    // kept in a file.
    auto& root = getContext().getRootNode();
    done->record->storeSpectrum (root, Keys::MeasurementFFT_L, 0);
    done->record->storeSpectrum (root, Keys::MeasurementFFT_R, 1);
    // An empty File is how a failed write shows; the page then stays open, so the user can try
    // again.
    if (done->file == juce::File())
    {
        showSaveError (done->error);
        return;
    }
    root.setProperty (Keys::ViewedStepId, "Done");
}

void SaveComponent::showBusy (bool busy, double progress)
{
    if (auto* builder = getBuilder())
        if (auto face = builder->getNode ("Next").getChildWithName ("LambdaButtonNextBackQel3"); face.isValid())
        {
            // The caption is kept on the first busy call only; a later one would pick up "Saving
            // 50%" as the button's own text.
            if (busy && nextText.isEmpty())
                nextText = face.getProperty ("Text").toString();
            // Emptying nextText while restoring the caption lets the next save remember it afresh.
            if (busy)
                face.setProperty ("Text", "Saving " + juce::String (juce::roundToInt (progress * 100.0)) + "%", nullptr);
            else if (nextText.isNotEmpty())
                face.setProperty ("Text", std::exchange (nextText, {}), nullptr);
        }
    if (auto* next = getNextButton())
    {
        // Worked out from the name again, because updateNextEnabled ignored any change made during
        // the save.
        next->setEnabled (! busy && isUsableName (getContext().getRootNode().getProperty (Keys::CorrectionName).toString()));
        next->repaint();
    }
    if (auto* prev = getPrevButton())
        prev->setEnabled (! busy);
}

void SaveComponent::showOverwriteQuestion (const juce::String& name)
{
    auto* alert = new Common::Components::AlertWindow (getContext());
    alert->setTitleColour (juce::Colour (0xfff26522));
    alert->setCloseButtonVisible (false);
    alert->setTitle ("WARNING");
    alert->setMessage ("Correction '" + name + "' already exists.\n Overwrite it?");
    alert->setButton0 (true, "CANCEL", [alert] { alert->closeModalWindow(); });
    // Closing deletes the alert and this very function with it: the page is
    // held on the stack. The save may open its own alert on failure, so this
    // one goes first.
    alert->setButton1 (true, "OVERWRITE", [this, alert] {
        auto* page = this;
        alert->closeModalWindow();
        page->save();
    });
    showAlert (alert);
}

void SaveComponent::showSaveError (const juce::String& reason)
{
    auto* alert = new Common::Components::AlertWindow (getContext());
    alert->setTitle ("NOT SAVED");
    alert->setMessage (reason.isNotEmpty() ? reason : juce::String ("The correction could not be saved."));
    alert->setButton0 (false, {}, {});
    alert->setButton1 (true, "OK", [alert] { alert->closeModalWindow(); });
    // Half of the width left beside the button goes to its left, which puts it in the middle.
    if (auto* builder = alert->getBuilder()) // one button: centred
        builder->getNode ("Button1").setProperty ("X", (Common::Components::GenericAlertWindow::defaultWidth - 130) / 2, nullptr);
    showAlert (alert);
}

void SaveComponent::paintSpeakerCard (juce::Button& card, juce::Graphics& g, const juce::Image& image)
{
    const float w = (float) card.getWidth(), h = (float) card.getHeight();
    juce::Path path;
    // The inset of 1.75 is half the line width of 3.5, so the outline stays inside the card: at a
    // width of 100 the path runs from 1.75 to 98.25 and the line covers 0 to 100. The lower limit
    // of 0 keeps a card without a size from giving a negative rectangle.
    path.addRoundedRectangle (1.75f, 1.75f, juce::jmax (w - 3.5f, 0.0f), juce::jmax (h - 3.5f, 0.0f), 2.0f);
    juce::Colour outline;
    if (card.getToggleState())
    {
        g.setColour (juce::Colour (0xffff822e).withAlpha ((juce::uint8) 26));
        g.fillPath (path);
        outline = juce::Colour (0xfff7570c);
    }
    else
    {
        g.setColour (juce::Colour (0xff555555).withAlpha ((juce::uint8) 26));
        g.fillPath (path);
        // The second pass adds to the first: one fill at alpha 26 of 255 covers about 10 percent,
        // two about 19 percent.
        g.fillPath (path);
        outline = juce::Colour (0xff424242);
    }
    g.setColour (outline);
    g.strokePath (path, juce::PathStrokeType (3.5f));
    if (image.isValid())
        g.drawImageWithin (image, 1, 1, (int) (w - 3.5f), (int) (h - 3.5f), juce::RectanglePlacement::centred);
}

void SaveComponent::resized()
{
    Qel3WizardStepComponent::resized();
    view.setBounds (587, 386, 488, 156);
}
} // namespace Zo::Products::Qel3::Analysis::Steps
