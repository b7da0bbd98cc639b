// The whole measurement road as a user walks it, inside the program as it
// starts: a private JACK server (dummy backend, 48000 Hz) with the simulated
// room as the audio interface, the program's application, and a driver that
// finds the widgets of each page by id, clicks, picks, types and waits on the
// node keys the engine writes. 21 captures of 12.5 s run in real time.
// At the end a plug-in host loads the built VST3 in the same private home,
// picks the saved correction and measures that it undoes the room.
// Set QEL_SCREENSHOT_DIR to keep screenshots of the pages on the way.
//
// The process's exit code is the number of failed checks (0: all passed).

#include "analysis/app/AnalysisContext.h"
#include "analysis/app/MainComponent.h"
#include "analysis/app/Qel3AnalysisApplication.h"
#include "analysis/app/steps/MicSelectionComponent.h"
#include "analysis/app/steps/RoomAnalysisComponent.h"
#include "analysis/app/steps/SaveComponent.h"
#include "common/gui/windows/AlertWindow.h"
#include "common/state/AnalysisIds.h"
#include "common/state/MeasurementRecord.h"
#include "common/state/ProductContext.h"
#include "common/state/ProductFolders.h"
#include "dsp/analysis/MicrophoneCorrection.h"
#include "tests/plugin/PluginHostRig.h"
#include "tests/support/JackServer.h"
#include "tests/support/RoomSimulator.h"
#include "tests/support/TestHome.h"
#include "toolkit/layout/Builder.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/labels/CentredLabel.h"

#include <algorithm>
#include <complex>
#include <iostream>

namespace
{
using namespace Zo::Products::Qel3;
using Analysis::Qel3WizardStepComponent;
namespace Keys = Common::State::AnalysisIds;

const juce::String correctionName { "E2E_Room-1" };

Zo::Testing::RoomSimulator* theRoom = nullptr;

//==============================================================================
// Checks that do not stop the road; every failure counts into the exit code.
int failures = 0;

void check (bool ok, const juce::String& what)
{
    std::cout << (ok ? "  ok    " : "  FAIL  ") << what << std::endl;
    if (! ok)
        ++failures;
}

void screenshot (const juce::String& name)
{
    const auto* folder = std::getenv ("QEL_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0')
        return;
    juce::ChildProcess import;
    if (import.start (juce::StringArray { "import", "-window", "root", juce::File (folder).getChildFile (name + ".png").getFullPathName() }))
        import.waitForProcessToFinish (20000);
}

//==============================================================================
// The expected spectrum: the simulated room's monitor with the MEMS
// microphone's built-in correction, as the analyser applies it.
double magnitudeAt (const std::vector<float>& h, double f, double fs)
{
    std::complex<double> sum;
    for (std::size_t k = 0; k < h.size(); ++k)
        if (h[k] != 0.0f)
            sum += (double) h[k] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f * (double) k / fs);
    return std::abs (sum);
}

// The largest distance from the median: the level each side sets on its
// own (the analyser's normalisation, the plug-in's trim) is taken out.
double worstAroundMedian (const std::vector<double>& deviations)
{
    if (deviations.empty())
        return 1.0e9;
    auto sorted = deviations;
    std::nth_element (sorted.begin(), sorted.begin() + (std::ptrdiff_t) (sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    double worst = 0.0;
    for (const auto d : deviations)
        worst = std::max (worst, std::abs (d - median));
    return worst;
}

// The largest deviation, after taking out the level the analyser normalises
// away (the median), between the saved spectrum and the expected one, both
// smoothed over a third of an octave, 30 Hz to 16 kHz.
double worstDeviationDb (const std::vector<float>& spectrum, const std::vector<float>& monitor, double fs)
{
    const auto mems = Zo::Lor::TK::MicrophoneCorrection::getResponse (Zo::Lor::TK::MicType::MEMS);
    const std::vector<float> micResponse (mems.begin(), mems.end());
    const double binWidth = fs / 32768.0;
    std::vector<double> deviations;
    for (double f = 30.0; f <= 16000.0; f *= std::pow (2.0, 1.0 / 12.0))
    {
        const auto first = (int) std::ceil (f * std::pow (2.0, -1.0 / 6.0) / binWidth);
        const auto last = (int) std::floor (f * std::pow (2.0, 1.0 / 6.0) / binWidth);
        double measured = 0.0, expected = 0.0;
        int count = 0;
        // Low bands hold few bins; high ones are sampled, which smooths as well.
        const int stride = std::max (1, (last - first) / 24);
        for (int k = first; k <= last; k += stride, ++count)
        {
            const double bf = k * binWidth;
            measured += 20.0 * std::log10 (std::max (1.0e-9, (double) spectrum[(std::size_t) (2 * k)]));
            expected += 20.0 * std::log10 (std::max (1.0e-9, magnitudeAt (monitor, bf, fs)))
                        + 20.0 * std::log10 (std::max (1.0e-9, magnitudeAt (micResponse, bf, fs)));
        }
        if (count > 0)
            deviations.push_back ((measured - expected) / count);
    }
    return worstAroundMedian (deviations);
}

// How far the plug-in's response departs from the inverse of a saved
// spectrum, after taking out the level (the median: trim and target level),
// at the check frequencies. The correction undoes the room as the plug-in
// sees it by default: smoothed over 0.3 octave up to 150 Hz and 0.7 octave
// from 300 Hz (log-weighted mean of the levels), the width gliding between.
double worstCorrectionDeviationDb (const Zo::Testing::PluginHost::Response& response, const std::vector<float>& spectrum, double fs,
                                   juce::String& detail)
{
    const double binWidth = fs / 32768.0;
    const auto levelDb = [&] (int k) { return 20.0 * std::log10 (std::max (1.0e-9, (double) spectrum[(std::size_t) (2 * k)])); };
    std::vector<double> frequencies, deviations;
    for (const double f : Zo::Testing::PluginHost::checkFrequencies())
    {
        const double octaves = f <= 150.0 ? 0.3 : f >= 300.0 ? 0.7
                                                             : 0.3 + 0.4 * (f - 150.0) / 150.0;
        const auto first = std::max (1, (int) std::ceil (f * std::pow (2.0, -octaves / 2) / binWidth));
        const auto last = std::min (16383, (int) std::floor (f * std::pow (2.0, octaves / 2) / binWidth));
        double sum = 0.0, weights = 0.0;
        for (int k = first; k <= last; ++k)
        {
            const double w = std::log ((k + 0.5) / (k - 0.5));
            sum += w * levelDb (k);
            weights += w;
        }
        frequencies.push_back (f);
        deviations.push_back (response.at (f) + sum / weights);
    }
    for (std::size_t i = 0; i < deviations.size(); ++i)
        detail << juce::String (frequencies[i], 0) << ":" << juce::String (deviations[i], 1) << " ";
    return worstAroundMedian (deviations);
}

//==============================================================================
/** Walks the road one step at a time on a 50 ms timer: a step acts once,
    then waits for its condition until its time runs out, which ends the road
    with a failure. */
class Driver : private juce::Timer
{
public:
    struct Step
    {
        juce::String what;
        std::function<void()> act;
        std::function<bool()> until;
        int timeoutMs = 10000;
    };

    void add (juce::String what, std::function<void()> act, std::function<bool()> until, int timeoutMs = 10000)
    {
        steps.push_back ({ std::move (what), std::move (act), std::move (until), timeoutMs });
    }

    void start (std::function<void()> finished)
    {
        onFinished = std::move (finished);
        roadStart = juce::Time::getMillisecondCounterHiRes();
        startTimer (50);
    }

    Analysis::MainComponent* main() const
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* window = dynamic_cast<juce::DocumentWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (auto* m = dynamic_cast<Analysis::MainComponent*> (window->getContentComponent()))
                    return m;
        return nullptr;
    }
    Analysis::AnalysisContext& context() const { return main()->getContext(); }
    Common::State::Node& root() const { return context().getRootNode(); }
    juce::var key (const juce::Identifier& k) const { return root().getProperty (k); }
    juce::String viewed() const { return key (Keys::ViewedStepId).toString(); }

    template <typename Page = Qel3WizardStepComponent>
    Page* page (const char* id) const
    {
        return dynamic_cast<Page*> (main()->getWizard().getStep (id));
    }

    template <typename T>
    T* widget (const char* pageId, const juce::String& id) const
    {
        auto* p = page (pageId);
        return p != nullptr ? p->findWidget<T> (id) : nullptr;
    }

    bool click (const char* pageId, const juce::String& id) const
    {
        auto* button = widget<Zo::Pim::LambdaButton> (pageId, id);
        if (button == nullptr || ! button->isEnabled() || ! button->isShowing())
            return false;
        button->triggerClick();
        return true;
    }

    bool pick (const char* pageId, const juce::String& comboId, const juce::String& item) const
    {
        auto* combo = widget<juce::ComboBox> (pageId, comboId);
        if (combo == nullptr)
            return false;
        for (int i = 0; i < combo->getNumItems(); ++i)
            if (combo->getItemText (i) == item)
            {
                combo->setSelectedItemIndex (i, juce::sendNotificationSync);
                return true;
            }
        return false;
    }

    Common::Components::AlertWindow* alert() const
    {
        auto& holder = main()->getModalHolder();
        for (int i = holder.getNumChildComponents(); --i >= 0;)
            if (auto* a = dynamic_cast<Common::Components::AlertWindow*> (holder.getChildComponent (i)))
                return a;
        return nullptr;
    }

    static bool clickAlertButton (Common::Components::AlertWindow* a, const char* id)
    {
        if (a == nullptr || a->getBuilder() == nullptr)
            return false;
        auto* button = dynamic_cast<juce::Button*> (a->getBuilder()->getComponent (id));
        if (button == nullptr)
            return false;
        button->triggerClick();
        return true;
    }

    Common::State::Node stepNode (int layer, int point) const { return root().getChild (layer).getChild (point); }
    juce::String stepState (int layer, int point) const { return stepNode (layer, point).getProperty (Keys::MeasureStepState).toString(); }

    double seconds() const { return (juce::Time::getMillisecondCounterHiRes() - roadStart) / 1000.0; }

private:
    void timerCallback() override
    {
        if (current >= steps.size())
        {
            stopTimer();
            onFinished();
            return;
        }
        auto& step = steps[current];
        if (! acted)
        {
            if (main() == nullptr)
                return; // the window is not there yet
            acted = true;
            stepStart = juce::Time::getMillisecondCounterHiRes();
            if (step.act)
                step.act();
        }
        if (step.until == nullptr || step.until())
        {
            std::cout << "[" << juce::String (seconds(), 1) << " s] " << step.what << std::endl;
            ++current;
            acted = false;
            return;
        }
        if (juce::Time::getMillisecondCounterHiRes() - stepStart > step.timeoutMs)
        {
            check (false, "timed out: " + step.what);
            current = steps.size();
        }
    }

    std::vector<Step> steps;
    std::size_t current = 0;
    bool acted = false;
    double roadStart = 0.0, stepStart = 0.0;
    std::function<void()> onFinished;
};

//==============================================================================
class RoadApplication : public Analysis::Qel3AnalysisApplication
{
public:
    void initialise (const juce::String& commandLine) override
    {
        // An older correction of the same name waits in the results folder.
        olderFile = Common::getAnalysisResultsFolder().getChildFile (correctionName + ".qel3a");
        olderFile.getParentDirectory().createDirectory();
        olderFile.replaceWithText ("an older correction");

        Qel3AnalysisApplication::initialise (commandLine);
        buildRoad();
        driver.start ([this] { finish(); });
    }

    void shutdown() override
    {
        Qel3AnalysisApplication::shutdown();
        // The settings are written as the program ends.
        const auto settings = Common::ProductContext::makeSettingsOptions ("Qel3 Analysis").getDefaultFile().loadFileAsString();
        for (const char* text : { "OutputDevice", "InputDevice", "RoomSimulator", "MicChannel", "OutputLeft", "OutputRight", "SampleRate",
                                  "BufferSize", "Studio2Chairs" })
            check (settings.contains (text), juce::String ("the settings hold ") + text);
        std::cout << (failures == 0 ? "PASSED" : "FAILED") << ": " << failures << " failed checks" << std::endl;
        setApplicationReturnValue (failures);
    }

private:
    void next (const char* from, const char* to, int timeoutMs = 10000)
    {
        driver.add (
            juce::String (from) + " -> " + to, [this, from] { check (driver.click (from, "Next"), juce::String ("Next on ") + from); },
            [this, to] { return driver.viewed() == to; }, timeoutMs);
    }

    void buildRoad()
    {
        auto& d = driver;
        d.add (
            "the program starts on Intro", {}, [&d] { return d.viewed() == "Intro" && d.page ("Intro")->isShowing(); }, 30000);
        next ("Intro", "MicSelection");

        d.add (
            "MEMS microphone",
            [&d] {
                if (auto* mic = d.page<Analysis::Steps::MicSelectionComponent> ("MicSelection"))
                    for (int i = 0; i < mic->getScrollView().getNumItems(); ++i)
                        if (auto* card = dynamic_cast<juce::Button*> (mic->getScrollView().getItem (i)); card != nullptr && i == 2)
                            card->triggerClick();
            },
            [&d] { return d.key (Keys::SelectedMicType).toString() == "MEMS"; });
        next ("MicSelection", "AudioSetup");

        d.add (
            "the room as output device, the input following", [&d] { check (d.pick ("AudioSetup", "OutputDevice", "RoomSimulator"), "room listed"); },
            [&d] {
                return d.key (Keys::InputDevice).toString() == "RoomSimulator" && d.context().getEngine().getDeviceRate() == 48000.0;
            });
        d.add (
            "outputs 0/1, microphone 0", [&d] {
            auto& r = d.root();
            r.setProperty (Keys::OutputLeft, 0);
            r.setProperty (Keys::OutputRight, 1);
            r.setProperty (Keys::MicChannel, 0); }, [&d] { return d.page ("AudioSetup")->getNextButton()->isEnabled(); });
        d.add ("the set-up page seen", [] { screenshot ("road-03-AudioSetup"); }, {});
        next ("AudioSetup", "ListeningAreaSelection");

        d.add (
            "listening area Studio2", [&d] { check (d.click ("ListeningAreaSelection", "Studio2"), "Studio2 button"); },
            [&d] { return d.key (Keys::ListeningArea).toString() == "Studio2Chairs"; });
        next ("ListeningAreaSelection", "MicPositioning");
        next ("MicPositioning", "LevelTesting");

        d.add (
            "the level test reaches DONE", [&d] { check (d.click ("LevelTesting", "Playbutton"), "Play"); },
            [&d] { return (bool) d.key (Keys::LevelTestIsOK) && d.page ("LevelTesting")->getNextButton()->isEnabled(); }, 30000);
        next ("LevelTesting", "RoomAnalysisLayer1", 5000);

        const char* layerPages[] = { "RoomAnalysisLayer1", "RoomAnalysisLayer2", "RoomAnalysisLayer3" };
        for (int layer = 0; layer < 3; ++layer)
        {
            d.add (
                juce::String ("MEASURE LAYER ") + juce::String (layer + 1),
                [&d, layer, layerPages] {
                    check (! d.page (layerPages[layer])->getNextButton()->isEnabled(), "Next off on the layer page");
                    check (d.click (layerPages[layer], "MEASURELAYER" + juce::String (layer + 1) + "Button"), "measure button");
                },
                [&d, layer] { return d.viewed() == "RoomAnalysis" && (int) d.key (Keys::CurrentLayerIndex) == layer; });

            for (int point = 0; point < 7; ++point)
            {
                if (layer == 0 && point == 1)
                    addMutedCapture (point);
                addCapture (layer, point);
            }

            d.add (
                "layer " + juce::String (layer + 1) + " done",
                [&d, layer] {
                    auto* room = d.page<Analysis::Steps::RoomAnalysisComponent> ("RoomAnalysis");
                    const auto headline = room->getBadge().getHeadline();
                    check (headline == (layer == 2 ? "Point 7 done! Great Work!" : "Point 7 done!\nNext Layer Ready to Capture"),
                           "badge headline: " + headline.replace ("\n", "\\n"));
                    check (room->getBadge().getInstruction() == "Click NEXT to proceed", "badge instruction");
                    if (layer == 2)
                        screenshot ("road-10-DoneBadge");
                },
                {});
            next ("RoomAnalysis", layer == 0 ? "RoomAnalysisLayer2" : layer == 1 ? "RoomAnalysisLayer3"
                                                                                 : "Save");
        }

        d.add (
            "the name typed",
            [&d] {
                auto* label = d.widget<Zo::Pim::CentredLabel> ("Save", "Save");
                if (label == nullptr)
                    return;
                label->showEditor();
                if (auto* editor = label->getCurrentTextEditor())
                {
                    editor->setText (correctionName, true);
                    label->hideEditor (false);
                }
            },
            [&d] { return d.key (Keys::CorrectionName).toString() == correctionName; });
        d.add (
            "the older correction brings the WARNING", [&d] { check (d.click ("Save", "Next"), "Next on Save"); },
            [&d] { return d.alert() != nullptr && d.alert()->getTitleText() == "WARNING"; });
        d.add (
            "CANCEL keeps the older file", [&d] {
            screenshot ("road-11-SaveWarning");
            check (Driver::clickAlertButton (d.alert(), "Button0"), "CANCEL"); }, [&d, this] { return d.alert() == nullptr && d.viewed() == "Save" && olderFile.loadFileAsString() == "an older correction"; });
        d.add (
            "the WARNING again", [&d] { check (d.click ("Save", "Next"), "Next on Save again"); },
            [&d] { return d.alert() != nullptr && d.alert()->getTitleText() == "WARNING"; });
        d.add (
            "OVERWRITE saves and shows Done", [&d] { check (Driver::clickAlertButton (d.alert(), "Button1"), "OVERWRITE"); },
            [&d] { return d.viewed() == "Done" && d.alert() == nullptr; }, 60000);
        // The wizard's cross-fade is over before the picture is taken.
        d.add (
            "the Done page settles", [this] { settleStart = juce::Time::getMillisecondCounterHiRes(); },
            [this] { return juce::Time::getMillisecondCounterHiRes() - settleStart > 1000.0; });
        d.add ("Done shows the name", [&d, this] {
            screenshot ("road-12-Done");
            auto* label = d.widget<juce::Label> ("Done", "NameAnalisyslabel");
            check (label != nullptr && label->getText() == correctionName, "Done names the correction");
            checkSavedFile();
        },
               {});
        // The check pumps the message loop while it plays; run from a
        // message of its own rather than inside the driver's timer, so
        // that the program's and the plug-in's timers go on meanwhile.
        d.add (
            "the plug-in corrects the room with the saved measurement",
            [this] { juce::MessageManager::callAsync ([this] {
                         checkPluginCorrection();
                         pluginChecked = true;
                     }); },
            [this] { return pluginChecked; }, 180000);
    }

    // One point: wait for it to be ready and selected, capture, wait for "Ok".
    void addCapture (int layer, int point)
    {
        auto& d = driver;
        const auto name = "layer " + juce::String (layer + 1) + " point " + juce::String (point + 1);
        d.add (
            name + " captured",
            [&d, layer, point] {
                // A point is captured again after a failure: "Error" is ready too.
                const auto state = d.stepState (layer, point);
                check ((int) d.key (Keys::SelectedMeasureStepIndex) == point && (state == "Ready" || state == "Error"),
                       "point " + juce::String (point + 1) + " selected and ready (" + state + ")");
                check (d.click ("RoomAnalysis", "CaptureButton"), "CAPTURE");
            },
            [&d, layer, point, started = std::make_shared<bool> (false)] {
                // Until the engine reports the start, the point may still
                // show the failure of a capture before.
                const auto state = d.stepState (layer, point);
                const auto progress = (double) d.stepNode (layer, point).getProperty (Keys::AnalysisProgress);
                *started = *started || state == "InProgress";
                if (layer == 0 && point == 0 && state == "InProgress" && progress > 0.3 && ! shotInProgress)
                {
                    shotInProgress = true; // the page's fade long over
                    screenshot ("road-08-CaptureInProgress");
                }
                if (*started && state == "Error")
                {
                    check (false, "capture failed: flags " + d.key (Keys::AnalysisResultErrorFlags).toString());
                    *started = false;
                }
                return *started && state == "Ok" && ! (bool) d.key (Keys::CaptureInProgress);
            },
            40000);
    }

    // The room muted: the capture fails, the badge says so, the alert tells
    // why and the points lock; unmuted, the next capture of the same point
    // succeeds (the road's own capture of that point).
    void addMutedCapture (int point)
    {
        auto& d = driver;
        d.add (
            "a capture with the room muted fails",
            [&d] {
                theRoom->setGain (0.0f);
                check (d.click ("RoomAnalysis", "CaptureButton"), "CAPTURE muted");
            },
            [&d, point] { return d.stepState (0, point) == "Error" && ! (bool) d.key (Keys::CaptureInProgress); }, 40000);
        d.add (
            "the ERROR badge and its alert",
            [&d] {
                auto* room = d.page<Analysis::Steps::RoomAnalysisComponent> ("RoomAnalysis");
                check (room->getBadge().getState() == 3 && room->getBadge().getHeadline() == "OOPS! Something went wrong.", "ERROR badge");
                check ((bool) d.key (Keys::StepsAreLocked), "points locked");
                room->getBadge().getInfoButton().triggerClick();
            },
            [&d] { return d.alert() != nullptr; });
        d.add (
            "the alert tells of a weak signal",
            [&d] {
                screenshot ("road-09-CaptureError");
                check (d.alert()->getTitleText() == "CAPTURE ERROR", "alert title");
                check (d.alert()->getMessageText().contains ("too weak"), "weak-signal lines: " + d.alert()->getMessageText());
                d.alert()->closeButtonPressed();
                theRoom->setGain (Zo::Testing::RoomSimulator::smallRoom().gain);
            },
            [&d] { return d.alert() == nullptr; });
    }

    void checkSavedFile()
    {
        const auto folder = Common::getAnalysisResultsFolder();
        const auto file = folder.getChildFile (correctionName + ".qel3a");
        check (file.existsAsFile() && file.loadFileAsString() != "an older correction", "the file replaced the older one");
        const auto entries = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
        check (entries.size() == 1, "nothing else beside it (" + juce::String (entries.size()) + " entries)");
        check (! (bool) driver.key (Keys::StepsAreLocked), "points unlocked after the recapture");

        const auto record = Common::State::loadMeasurementFile (file, true, [] { return false; });
        check (record != nullptr, "the file loads");
        if (record == nullptr)
            return;
        check (record->sampleRate == 48000.0, "48000 Hz");
        check (record->steps.size() == 21, "21 steps (" + juce::String ((int) record->steps.size()) + ")");
        check (record->micType == "MEMS", "MEMS microphone");
        const auto room = Zo::Testing::RoomSimulator::smallRoom();
        const double left = worstDeviationDb (record->fftLeft, room.leftImpulseResponse, 48000.0);
        const double right = worstDeviationDb (record->fftRight, room.rightImpulseResponse, 48000.0);
        check (left < 1.0, "left spectrum within 1 dB of the room (" + juce::String (left, 2) + " dB)");
        check (right < 1.0, "right spectrum within 1 dB of the room (" + juce::String (right, 2) + " dB)");
    }

    void checkPluginCorrection()
    {
        namespace Host = Zo::Testing::PluginHost;
        auto plugin = Host::loadPlugin (QEL_PLUGIN_VST3);
        check (plugin != nullptr, "the plug-in host loads the VST3");
        if (plugin == nullptr)
            return;
        Host::setKey (*plugin, "Measurement", correctionName);
        Host::settle (*plugin);
        check (Host::readState (*plugin).getProperty ("Measurement").toString() == correctionName, "the plug-in picked " + correctionName);

        const auto record = Common::State::loadMeasurementFile (Common::getAnalysisResultsFolder().getChildFile (correctionName + ".qel3a"), true,
                                                                [] { return false; });
        if (record == nullptr)
            return;
        // The design runs on the plug-in's own thread: a slow machine may
        // need longer than one settling before the new filter is in. A
        // wrong correction fails every time.
        double worst[2] {};
        juce::String detail[2];
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            if (attempt > 0)
                Host::settle (*plugin);
            for (int channel = 0; channel < 2; ++channel)
            {
                detail[channel].clear();
                worst[channel] = worstCorrectionDeviationDb (Host::measure (*plugin, channel), channel == 0 ? record->fftLeft : record->fftRight,
                                                             record->sampleRate, detail[channel]);
            }
            if (worst[0] < 1.0 && worst[1] < 1.0)
                break;
        }
        for (int channel = 0; channel < 2; ++channel)
        {
            check (worst[channel] < 1.0, juce::String (channel == 0 ? "left" : "right") + " corrected response within 1 dB of the room's inverse ("
                                             + juce::String (worst[channel], 2) + " dB)");
            if (worst[channel] >= 1.0)
                std::cout << "        " << detail[channel] << std::endl;
        }
        plugin->releaseResources();
    }

    void finish()
    {
        std::cout << "road walked in " << juce::String (driver.seconds(), 1) << " s" << std::endl;
        // Quit from the Done page as a user does; a road that stopped early
        // quits from wherever it stands.
        if (! driver.click ("Done", "QuiitButton"))
            systemRequestedQuit();
    }

    Driver driver;
    juce::File olderFile;
    static inline bool shotInProgress = false;
    double settleStart = 0.0;
    bool pluginChecked = false;
};
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (RoadApplication)

int main (int argc, char* argv[])
{
    // JACK devices are scanned once, when the program starts: the server and
    // the room come first.
    Zo::Testing::JackServer jack ({ 48000, 1024 });
    if (! jack.isRunning())
    {
        std::cout << "FAILED: no JACK server" << std::endl;
        return 1;
    }
    Zo::Testing::RoomSimulator room ("RoomSimulator", Zo::Testing::RoomSimulator::smallRoom());
    if (! room.isActive())
    {
        std::cout << "FAILED: no room" << std::endl;
        return 1;
    }
    theRoom = &room;
    Zo::Testing::ResourcePackInstalled pack (QEL_TEST_RESOURCE_PACK);
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    const int result = juce::JUCEApplicationBase::main (argc, (const char**) argv);
    theRoom = nullptr;
    return result;
}
