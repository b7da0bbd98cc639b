/*
 * Runs the capture page for one layer of measuring points at a time. The root node's children are
 * the layers and their children the points; CurrentLayerIndex picks the layer shown. The capture
 * button starts or stops the engine's processor through toggleCapture, and the outcome comes back
 * as root properties and point states. Update functions turn those into the badge's text, the
 * layer's instructions and the enabling of Prev and Next, while the navigation methods only write
 * ViewedStepId.
 */
#include "analysis/app/steps/RoomAnalysisComponent.h"

#include "analysis/app/AnalysisContext.h"
#include "analysis/app/steps/ListeningAreaSelectionComponent.h"
#include "analysis/engine/AnalysisErrors.h"
#include "common/gui/windows/AlertWindow.h"
#include "common/state/AnalysisIds.h"
#include "toolkit/layout/Builder.h"
#include "toolkit/widgets/buttons/LambdaButton.h"

namespace Zo::Products::Qel3::Analysis::Steps
{
namespace Keys = Common::State::AnalysisIds;
using Widgets::AnalysisResultComponent;

namespace
{
    // Compared with both the state of a single point and the overall result, which share this word
    // for success.
    const juce::String stateOk { "Ok" };
} // namespace

// Any index other than 0 and 1 is titled as the third layer, and layerInstruction follows the same
// rule.
juce::String RoomAnalysisComponent::layerTitle (int layerIndex)
{
    return layerIndex == 0 ? "Layer 1" : layerIndex == 1 ? "Layer 2"
                                                         : "Layer 3";
}

juce::String RoomAnalysisComponent::layerInstruction (int layerIndex)
{
    if (layerIndex == 0)
        return "Set the microphone approx. 15 cm / 6\" below the ear level";
    if (layerIndex == 1)
        return "Set the microphone approx. at the ear level.";
    return "Set the microphone approx. 15 cm / 6\" above the ear level";
}

// The flags can stand for several errors at once; each explanation gets its own line.
juce::String RoomAnalysisComponent::captureErrorText (int errorFlags)
{
    return Engine::explainAnalysisErrors (errorFlags).joinIntoString ("\n");
}

RoomAnalysisComponent::RoomAnalysisComponent (AnalysisContext& c)
    : Qel3WizardStepComponent (c, findWizardStep ("RoomAnalysis")), badge (c), rootWatch (nullptr, c.getRootNode())
{
    auto& controller = getWidgetController();

    if (findWidget<juce::Label> ("LayerTitleLabel") != nullptr && findWidget<juce::Label> ("LayerLabel") != nullptr)
    {
        layerTextFunction.setCallback ([this] { updateLayerTexts(); });
        layerTextFunction.setKeys ({ Keys::CurrentLayerIndex });
        layerTextFunction.attachTo (&controller, true);
    }

    if (auto* prev = getPrevButton())
        prev->setClickFunction ([this] (Pim::LambdaButton*) { goToPreviousPage(); });
    prevFunction.setCallback ([this] { updatePrevEnabled(); });
    prevFunction.setKeys ({ Keys::CaptureInProgress });
    prevFunction.attachTo (&controller, true);

    if (auto* next = getNextButton())
    {
        next->setClickFunction ([this] (Pim::LambdaButton*) { goToNextPage(); });
        nextFunction.setCallback ([this] { updateNextEnabled(); });
        // The layer index is a key too, because moving to another layer changes which points
        // decide about Next.
        nextFunction.setKeys ({ Keys::MeasureStepState, Keys::CurrentLayerIndex });
        nextFunction.attachTo (&rootWatch, true);
    }

    // A point's state changes with no root key changing when the same point
    // is captured again: Next and the badge follow the points themselves.
    stepStateFunction.setCallback ([this] {
        updateNextEnabled();
        updateStatusTexts();
    });
    stepStateFunction.setKeys ({ Keys::MeasureStepState });
    stepStateFunction.attachTo (&stepWatch, false);
    // The layers present now are watched for added and removed points, and their existing points
    // are watched for state changes. Both are needed: layerWatch passes on only points that come
    // or go later.
    for (const auto& layerNode : c.getRootNode().getChildren())
    {
        layerWatch.addNode (layerNode);
        watchSteps (layerNode, true);
    }
    // A new point has to join stepWatch, or its later state changes would go unnoticed. Next is
    // checked at once, since a point not yet captured reopens a finished layer.
    layerWatch.setChildAddedCallback ([this] (Common::State::Node& parent, int index) {
        stepWatch.addNode (parent.getChild (index));
        updateNextEnabled();
    });
    // Removing the last unfinished point can complete the layer, so Next is checked here as well.
    layerWatch.setChildRemovedCallback ([this] (Common::State::Node&, Common::State::Node& child, int) {
        stepWatch.removeNode (child);
        updateNextEnabled();
    });

    // The first callback mirrors the key on the button without sending a click. The second
    // supplies the key's next value, so a start that is refused returns false and the button does
    // not stay down.
    if (auto* capture = findWidget<Pim::LambdaButton> ("CaptureButton"))
        controller.bindButton (
            capture, Keys::CaptureInProgress,
            [] (Pim::LambdaButton* b, const juce::var& v) { b->setToggleState ((bool) v, juce::dontSendNotification); },
            [this] (Pim::LambdaButton*, const juce::var& v) { return toggleCapture (v); });

    statusFunction.setCallback ([this] { updateStatusTexts(); });
    // The badge's wording depends on the result, the last good point, the selected point and the
    // layer, so a change in any of them rebuilds it.
    statusFunction.setKeys ({ Keys::AnalysisResultState, Keys::AnalysisResultErrorFlags, Keys::AnalysisResultLastOkStepInd,
                              Keys::SelectedMeasureStepIndex, Keys::CurrentLayerIndex });
    statusFunction.attachTo (&controller, true);

    badge.getInfoButton().setClickFunction ([this] (Pim::LambdaButton*) { showCaptureError(); });
    addAndMakeVisible (badge);
    badge.setBounds (184, 507, 251, 112);

    placeRoomCanvas (*this);
}

// The callbacks capture this and use the page's widgets, so they are cut off before the members
// are destroyed. Detaching also covers functions the constructor left unattached because a widget
// was missing.
RoomAnalysisComponent::~RoomAnalysisComponent()
{
    statusFunction.detach();
    prevFunction.detach();
    nextFunction.detach();
    stepStateFunction.detach();
    layerTextFunction.detach();
}

void RoomAnalysisComponent::watchSteps (const Common::State::Node& layerNode, bool add)
{
    for (const auto& step : layerNode.getChildren())
        if (add)
            stepWatch.addNode (step);
        else
            stepWatch.removeNode (step);
}

Common::State::Node RoomAnalysisComponent::currentLayer()
{
    auto& root = getContext().getRootNode();
    return root.getChild ((int) root.getProperty (Keys::CurrentLayerIndex));
}

// Takes the current value of CaptureInProgress and returns the next one. True is returned only
// after startCapture has been called; each refusal gives false.
juce::var RoomAnalysisComponent::toggleCapture (const juce::var& capturing)
{
    auto& engine = getContext().getEngine();
    if ((bool) capturing)
    {
        engine.getProcessor().stopCapture();
        return false;
    }

    // Without a running device nothing would ever answer the start: the key
    // would claim a capture forever and lock Prev and the points with it.
    // A lost interface is tried once more at the click; while it stays away
    // the page says so through the device error and the point's badge.
    if (engine.isDeviceLost() && ! engine.recoverDevice())
    {
        engine.markDeviceStopped (true);
        return false;
    }
    // A lost device must be back before its rate is looked at, and a changed rate is dealt with
    // before the capture starts. A rate of zero or less means that no device runs.
    engine.restartIfRateChanged();
    if (engine.getDeviceRate() <= 0.0)
        return false;
    engine.getProcessor().startCapture();
    return true;
}

void RoomAnalysisComponent::updatePrevEnabled()
{
    if (auto* prev = getPrevButton())
        prev->setEnabled (! (bool) getContext().getRootNode().getProperty (Keys::CaptureInProgress));
}

// Next opens only when each point of the current layer is "Ok"; one point in any other state is
// enough to close it.
void RoomAnalysisComponent::updateNextEnabled()
{
    auto* next = getNextButton();
    if (next == nullptr)
        return;
    bool allOk = true;
    // A layer without points leaves the flag true, so Next is enabled there.
    for (const auto& step : currentLayer().getChildren())
        if (step.getProperty (Keys::MeasureStepState).toString() != stateOk)
        {
            allOk = false;
            break;
        }
    next->setEnabled (allOk);
}

// Moves on by the layer shown: index 0 leads to "RoomAnalysisLayer2", 1 to "RoomAnalysisLayer3"
// and any other to "Save". The layer index itself is not written here.
void RoomAnalysisComponent::goToNextPage()
{
    const int k = (int) getContext().getRootNode().getProperty (Keys::CurrentLayerIndex);
    getContext().getRootNode().setProperty (Keys::ViewedStepId, k == 0 ? "RoomAnalysisLayer2" : k == 1 ? "RoomAnalysisLayer3"
                                                                                                       : "Save");
}

void RoomAnalysisComponent::goToPreviousPage()
{
    const int k = (int) getContext().getRootNode().getProperty (Keys::CurrentLayerIndex);
    const char* target = k == 0 ? "RoomAnalysisLayer1" : k == 1 ? "RoomAnalysisLayer2"
                                                     : k == 2   ? "RoomAnalysisLayer3"
                                                                : "LevelTesting";
    getContext().getRootNode().setProperty (Keys::ViewedStepId, target);
}

// The texts are set on the builder's layout nodes and not on the labels themselves; a node that is
// missing is skipped.
void RoomAnalysisComponent::updateLayerTexts()
{
    auto* builder = getBuilder();
    if (builder == nullptr)
        return;
    const int k = (int) getContext().getRootNode().getProperty (Keys::CurrentLayerIndex);
    if (auto node = builder->getNode ("LayerTitleLabel"); node.isValid())
        node.setProperty ("LabelText", layerTitle (k), nullptr);
    if (auto node = builder->getNode ("LayerLabel"); node.isValid())
        node.setProperty ("LabelText", layerInstruction (k), nullptr);
}

// Rebuilds the whole badge from the root node each time, so it does not matter which key changed.
// The indices count from 0 and the texts from 1: with m at 0 and s at 1 in an unfinished layer it
// reads "Point 1 done." and "Point 2 ready to capture."
void RoomAnalysisComponent::updateStatusTexts()
{
    auto& root = getContext().getRootNode();
    const int k = (int) root.getProperty (Keys::CurrentLayerIndex);
    const auto layerNode = root.getChild (k);
    const auto steps = layerNode.getChildren();
    const int n = (int) steps.size();
    // With three layers only index 2 is the last one, and finishing it praises the user instead of
    // announcing another layer.
    const bool lastLayer = root.getNumChildren() == k + 1;
    const auto r = root.getProperty (Keys::AnalysisResultState).toString();
    const int m = (int) root.getProperty (Keys::AnalysisResultLastOkStepInd);
    const int s = (int) root.getProperty (Keys::SelectedMeasureStepIndex);

    // A selection outside the layer hides the badge too. A layer without points makes n zero, so
    // no selection passes this test.
    if (r == "Disabled" || s < 0 || s >= n)
    {
        badge.setVisible (false);
        badge.setResult (AnalysisResultComponent::ready, {}, {});
        badge.getInfoButton().setVisible (false);
        badge.repaint();
        return;
    }

    badge.setVisible (true);
    if (r == "Ready")
    {
        badge.setResult (AnalysisResultComponent::ready, {}, "Point " + juce::String (s + 1) + " ready!\nClick on 'CAPTURE POINT'");
    }
    else if (r == stateOk)
    {
        // The points are looked at again because an "Ok" result speaks for one capture only, while
        // the wording depends on the whole layer.
        const bool allOk = std::all_of (steps.begin(), steps.end(), [] (const Common::State::Node& step) {
            return step.getProperty (Keys::MeasureStepState).toString() == stateOk;
        });
        const auto point = "Point " + juce::String (m + 1);
        if (! allOk)
            badge.setResult (AnalysisResultComponent::done, m >= 0 && m < n ? point + " done." : juce::String ("Point done."),
                             "Point " + juce::String (s + 1) + " ready to capture.");
        else
            badge.setResult (AnalysisResultComponent::done,
                             lastLayer ? point + " done! Great Work!" : point + " done!\nNext Layer Ready to Capture",
                             "Click NEXT to proceed");
    }
    else if (r == "Error")
    {
        badge.setResult (AnalysisResultComponent::error, "OOPS! Something went wrong.", "Repeat the process, \nclick on 'CAPTURE POINT' again.");
    }
    else if (r == "InProgress")
    {
        badge.setResult (AnalysisResultComponent::inProgress, {}, "Capture is in progress.");
    }
}

void RoomAnalysisComponent::showCaptureError()
{
    auto* alert = new Common::Components::AlertWindow (getContext());
    // The red cross is optional: if the drawing cannot be loaded, the alert appears without an
    // icon.
    if (auto cross = getContext().loadDrawable ("SVG/Cross.svg"))
    {
        cross->replaceColour (juce::Colours::black, juce::Colour (0xffc53f3f));
        alert->setIcon (std::move (cross));
    }
    alert->setTitle ("CAPTURE ERROR");
    // The flags are read at the click, so the alert explains the error stored at that moment.
    alert->setMessage (captureErrorText ((int) getContext().getRootNode().getProperty (Keys::AnalysisResultErrorFlags)));
    // Only the close cross answers it: the panel's two buttons stay hidden.
    alert->setButton0 (false, {}, {});
    alert->setButton1 (false, {}, {});
    showAlert (alert);
}

void RoomAnalysisComponent::resized()
{
    Qel3WizardStepComponent::resized();
    // The badge is added in code and not by the page's layout, so its fixed place is set again
    // after the base class has done its work. The constructor uses the same numbers; change both
    // together.
    badge.setBounds (184, 507, 251, 112);
}

void RoomAnalysisComponent::visibilityChanged()
{
    // The canvas is shared with other pages, so it is claimed again when this one is shown.
    if (isVisible())
        placeRoomCanvas (*this);
}
} // namespace Zo::Products::Qel3::Analysis::Steps
