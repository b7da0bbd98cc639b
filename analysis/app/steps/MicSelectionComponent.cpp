/*
 * Shows the microphones as cards in a scroll view and keeps the choice in the root node. The
 * constructor turns each table row into a radio button, wires the arrows and the info button, and
 * makes the labels follow SelectedMicType. The generic card also carries the load button, whose
 * click selects that microphone, opens a file dialog and passes the chosen file to
 * loadCalibrationFrom, which either stores the response with its name or raises an alert.
 */
#include "analysis/app/steps/MicSelectionComponent.h"

#include "analysis/app/AnalysisContext.h"
#include "common/gui/windows/AlertWindow.h"
#include "common/gui/windows/GenericAlertWindow.h"
#include "common/state/AnalysisIds.h"
#include "common/state/MicResponse.h"
#include "toolkit/layout/Builder.h"

namespace Zo::Products::Qel3::Analysis::Steps
{
namespace Keys = Common::State::AnalysisIds;

// Row order is card order. The generic microphone must stay fourth, because genericCard and the
// constructor both reach it by index 3.
const std::vector<MicCard>& getMicCards()
{
    static const std::vector<MicCard> cards {
        { "Images/Mics/Mic1.png", "Qel Condenser Mic", "Zo 000000 2", Keys::SelectedMicType, "Condenser" },
        { "Images/Mics/Mic2.png", "Qel Condenser Mic - Orange Ring", "Zo 000000 8", Keys::SelectedMicType, "CondenserOrange" },
        { "Images/Mics/Mic3.png", "Qel MEMS Mic Model", "Zo 000000 X", Keys::SelectedMicType, "MEMS" },
        { "Images/Mics/Mic4.png", "Generic Measurement Mic", "Load Mic Calibration File", Keys::SelectedMicType, "Generic" },
    };
    return cards;
}

namespace
{
    const MicCard& genericCard() { return getMicCards()[3]; }
} // namespace

MicSelectionComponent::MicSelectionComponent (AnalysisContext& c) : Qel3WizardStepComponent (c, findWizardStep ("MicSelection"))
{
    for (const auto& row : getMicCards())
    {
        auto* card = new Pim::LambdaButton ({});
        const auto image = getContext().getImageLoader().getImage (row.imagePath);
        // The lambda keeps its own copies of the row and the image handle, so a repaint does not
        // ask the image loader again.
        card->setPaintFunction ([this, row, image] (Pim::LambdaButton* b, juce::Graphics& g) { paintCard (*b, g, row, image); });
        card->repaint();
        // A row with a null key would give a card that can be seen but selects nothing.
        if (! row.key.isNull())
            getWidgetController().bindRadioButton (card, row.key, row.value);
        scrollView.addItem (card);
    }
    addAndMakeVisible (scrollView);

    if (auto* generic = dynamic_cast<Pim::LambdaButton*> (scrollView.getItem (3)))
    {
        // Replaces the paint function set in the loop: this card draws the common look first and
        // then places the load button on itself. Its radio binding from the loop is untouched.
        generic->setPaintFunction ([this] (Pim::LambdaButton* b, juce::Graphics& g) { paintGenericCard (*b, g); });
        generic->repaint();
    }

    loadButton.setClickFunction ([this] (Pim::LambdaButton*) { loadCalibrationFile(); });

    if (auto* right = findWidget<Pim::LambdaButton> ("RightArrow"))
    {
        right->setClickFunction ([this] (Pim::LambdaButton*) { scrollView.scrollRight(); });
        // The arrow's visibility follows the flag the scroll view passes, so the arrow shows only
        // while scrolling that way is possible.
        scrollView.setCanScrollRightFunction ([right] (bool can) { right->setVisible (can); });
    }
    if (auto* left = findWidget<Pim::LambdaButton> ("LeftArrow"))
    {
        left->setClickFunction ([this] (Pim::LambdaButton*) { scrollView.scrollLeft(); });
        scrollView.setCanScrollLeftFunction ([left] (bool can) { left->setVisible (can); });
    }
    if (auto* info = findWidget<Pim::LambdaButton> ("InfoGenericMic"))
        info->setClickFunction ([this] (Pim::LambdaButton*) { showGenericMicInfo(); });

    // The labels are tied to the key only when all three widgets exist, since they are switched as
    // one group.
    if (findWidget<juce::Label> ("LabelMic") != nullptr && findWidget<juce::Label> ("LabelMic2") != nullptr
        && findWidget<Pim::LambdaButton> ("InfoGenericMic") != nullptr)
        getWidgetController().addUpdateFunction (
            { Keys::SelectedMicType }, [this] { updateMicLabels(); }, false, true);

    resized();
}

// Members are destroyed in reverse order of declaration, so loadButton, which sits on a card, goes
// before scrollView.
MicSelectionComponent::~MicSelectionComponent() = default;

void MicSelectionComponent::resized()
{
    // The item sizes are set before the bounds, because a changed size makes JUCE call the view's
    // own resized at once. Four cards of 283 take 1132 without their gaps, more than the 1000 of
    // the view, hence the arrows.
    scrollView.itemWidth = 283;
    scrollView.itemHeight = 243;
    scrollView.spacing = 75;
    scrollView.setBounds (70, 330, 1000, 300);
}

void MicSelectionComponent::paintCard (Pim::LambdaButton& card, juce::Graphics& g, const MicCard& row, const juce::Image& image)
{
    const auto w = (float) card.getWidth(), h = (float) card.getHeight();
    juce::Path path;
    // The inset is half the 3.5 stroke, which keeps the border inside the card: at a width of 283
    // the path runs from 1.75 to 281.25 and the stroke reaches 0 and 283. The jmax calls stop a
    // tiny card from giving a negative size.
    path.addRoundedRectangle (1.75f, 1.75f, juce::jmax (w - 3.5f, 0.0f), juce::jmax (h - 3.5f, 0.0f), 2.0f, 2.0f, true, true, true, true);

    juce::Colour textColour;
    if (card.getToggleState())
    {
        g.setColour (juce::Colour (0xffff822e).withAlpha ((juce::uint8) 26));
        g.fillPath (path);
        g.setColour (juce::Colour (0xfff7570c));
        g.strokePath (path, juce::PathStrokeType (3.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        textColour = juce::Colour (0xfff7570c);
    }
    else
    {
        // Two layers of the same translucent grey.
        g.setColour (juce::Colour (0xff555555).withAlpha ((juce::uint8) 26));
        // Filling twice at alpha 26 of 255 covers about 19 percent, against about 10 for the
        // single orange fill.
        g.fillPath (path);
        g.fillPath (path);
        g.setColour (juce::Colour (0xff424242));
        g.strokePath (path, juce::PathStrokeType (3.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        textColour = juce::Colour (0xffb1b1b1);
    }

    // Both texts use nearly the whole card as their box and are moved by its offset: the title
    // hangs 11 below the top edge, while the box starting at -8 lifts the subtitle off the bottom.
    const int tw = (int) (w - 3.5f), th = (int) (h - 3.5f);
    g.setColour (textColour);
    g.setFont (getContext().getLightFont().withHeight (19.0f));
    g.drawText (row.title, juce::Rectangle<int> (1, 11, tw, th), juce::Justification::centredTop, true);
    g.setFont (getContext().getRegularFont().withHeight (14.0f));
    g.drawText (row.subtitle, juce::Rectangle<int> (1, -8, tw, th), juce::Justification::centredBottom, true);

    // A picture that could not be loaded is left out; the frame and texts still show.
    if (image.isValid())
        g.drawImageWithin (image, 36, 46, (int) (w - 73.5f), (int) (h - 73.5f), juce::RectanglePlacement::centred);
}

void MicSelectionComponent::paintGenericCard (Pim::LambdaButton& card, juce::Graphics& g)
{
    const auto& row = genericCard();
    paintCard (card, g, row, getContext().getImageLoader().getImage (row.imagePath));

    loadButton.setPaintFunction ([this] (Pim::LambdaButton* b, juce::Graphics& lg) { paintLoadButton (*b, lg); });
    const auto w = (float) card.getWidth(), h = (float) card.getHeight();
    // The size follows the card: 283 by 243 gives 37.5 each way, cut to 37 by 37, with its corner
    // at 201, 205.
    loadButton.setBounds (201, 205, (int) (w - 3.5f - 242.0f), (int) (h - 3.5f - 202.0f));
    loadButton.setVisible (true);
    // Painting happens many times, but the button needs to be added to the card only once.
    if (loadButton.getParentComponent() != &card)
        card.addAndMakeVisible (loadButton);
}

void MicSelectionComponent::paintLoadButton (Pim::LambdaButton& button, juce::Graphics& g)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    g.setColour (juce::Colours::transparentBlack);
    g.fillRoundedRectangle (10.75f, 10.75f, juce::jmax (w - 21.5f, 0.0f), juce::jmax (h - 21.5f, 0.0f), 2.0f);
    g.setColour (juce::Colour (0xffb1b1b1));
    g.drawRoundedRectangle (10.75f, 10.75f, juce::jmax (w - 21.5f, 0.0f), juce::jmax (h - 21.5f, 0.0f), 2.0f, 2.0f);

    if (auto plus = getContext().loadDrawable ("SVG/Plus.svg"))
    {
        plus->replaceColour (juce::Colours::black, juce::Colour (0xffb3b3b3));
        // In a button 37 wide the frame is 15.5 wide and the plus gets 11, so it stays clear of
        // the border.
        plus->drawWithin (g, { 13.0f, 13.0f, juce::jmax (w - 26.0f, 0.0f), juce::jmax (h - 26.0f, 0.0f) },
                          juce::RectanglePlacement::centred, 1.0f);
    }
}

void MicSelectionComponent::loadCalibrationFile()
{
    // The type is selected before the dialog opens, so cancelling still leaves the generic
    // microphone chosen and any stored response unchanged.
    getContext().getRootNode().setProperty (Keys::SelectedMicType, genericCard().value);

    // JUCE's own dialog: under a bare X server there may be no desktop's.
    chooser = std::make_unique<juce::FileChooser> ("Choose ECF txt file", juce::File(), "*.txt", false);
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    // launchAsync returns at once, so the chooser lives on in a member, and the safe pointer turns
    // null if the page is deleted before the answer arrives.
    juce::Component::SafePointer<MicSelectionComponent> self (this);
    chooser->launchAsync (flags, [self] (const juce::FileChooser& fc) {
        if (self == nullptr)
            return;
        const auto results = fc.getResults();
        if (! results.isEmpty() && results.getFirst() != juce::File())
            self->loadCalibrationFrom (results.getFirst());
    });
}

// The type is set here as well, so a direct call without the dialog ends in the same state.
void MicSelectionComponent::loadCalibrationFrom (const juce::File& file)
{
    auto& root = getContext().getRootNode();
    root.setProperty (Keys::SelectedMicType, genericCard().value);

    // Read through the bounded reader (a FIFO or device is refused, the size
    // is bounded) and checked point for point.
    juce::String why;
    const auto response = Common::State::MicResponse::fromFile (file, why);

    // A file that gives no point would leave the measurement uncorrected
    // while the page claims a calibration: the one loaded before stays, and
    // the alert says which one is in use, or that none is.
    if (response == nullptr || response->frequencies.empty())
    {
        // Only a stored response that has points counts as in use; an empty one is reported like
        // none at all.
        const auto before = Common::State::MicResponse::fromVar (root.getProperty (Keys::CustomMicResponse));
        const auto beforeName = root.getProperty (Keys::CustomMicResponseName).toString();
        const auto inUse = before != nullptr && ! before->frequencies.empty()
                               ? "The calibration \"" + beforeName + "\" loaded before stays in use."
                               : juce::String ("No calibration is in use: the measurement is not corrected for the microphone.");
        auto* alert = new Common::Components::AlertWindow (getContext());
        alert->setTitle ("No calibration loaded");
        alert->setMessage ("\"" + file.getFileName() + "\" cannot be used as a calibration file: "
                           + (why.isNotEmpty() ? why : juce::String ("it holds no line of whole numbers (frequency and level)"))
                           + ". " + inUse);
        alert->setButton0 (false, {}, {});
        alert->setButton1 (true, "OK", [alert] { alert->closeModalWindow(); });
        if (auto* builder = alert->getBuilder()) // one button: centred
            builder->getNode ("Button1").setProperty ("X", (Common::Components::GenericAlertWindow::defaultWidth - 130) / 2, nullptr);
        showAlert (alert);
        return;
    }

    // The name is written before the response, so whoever reacts to CustomMicResponse already
    // finds the matching name.
    root.setProperty (Keys::CustomMicResponseName, file.getFileNameWithoutExtension());
    // The var takes a counted reference, which keeps the response alive after the local pointer is
    // gone.
    root.setProperty (Keys::CustomMicResponse, juce::var (response.get()));
}

void MicSelectionComponent::showGenericMicInfo()
{
    showAlert (new Common::Components::GenericAlertWindow (getContext(), "MicSelectionInfo.xml"));
}

void MicSelectionComponent::updateMicLabels()
{
    // Exactly one label shows: "LabelMic2" for the generic microphone, "LabelMic" with the info
    // button for any other type.
    const bool generic = getContext().getRootNode().getProperty (Keys::SelectedMicType).toString() == genericCard().value;
    if (auto* label = findWidget<juce::Label> ("LabelMic"))
        label->setVisible (! generic);
    if (auto* info = findWidget<Pim::LambdaButton> ("InfoGenericMic"))
        info->setVisible (! generic);
    if (auto* label = findWidget<juce::Label> ("LabelMic2"))
        label->setVisible (generic);
}
} // namespace Zo::Products::Qel3::Analysis::Steps
