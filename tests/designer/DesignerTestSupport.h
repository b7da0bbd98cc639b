#pragma once

#include "designer/CommonData.h"
#include "designer/Dialogs.h"
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestHome.h"
#include "toolkit/layout/WrapperFactory.h"

#include <gtest/gtest.h>

namespace Zo::Testing::Designer
{

/** Every test starts with no designer preferences, a fresh common data and
    no custom factory, and leaves the same behind. */
struct DesignerTest : ::testing::Test
{
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void shutDownCommonData()
    {
        if (auto* data = Zo::Facewright::CommonData::getInstance())
            delete data;
    }

    static juce::File preferencesFile()
    {
        return Zo::Facewright::CommonData::getPreferencesOptions().getDefaultFile();
    }

    static void reset()
    {
        shutDownCommonData();
        preferencesFile().deleteFile();
        Zo::PimLayout::Interface::installCustomFactory (nullptr);
    }

    static juce::PropertiesFile& preferences() { return *Zo::Facewright::CommonData::getInstance()->getUserSettings(); }
};

/** The designer's questions answered by the test: choosers return the
    queued files (an empty file once the queue is empty), the close question
    the queued answers (cancel when none is left); errors are recorded. */
struct ScriptedDialogs
{
    ScriptedDialogs()
    {
        auto& d = Zo::Facewright::Dialogs::get();
        d.chooseFileToOpen = [this] { ++opened; return next (filesToOpen); };
        d.chooseFileToSave = [this] { ++savesAsked; return next (filesToSave); };
        d.askToSaveOnClose = [this] {
            ++closeQuestions;
            if (closeAnswers.empty())
                return Zo::Facewright::Dialogs::cancel;
            const auto answer = closeAnswers.front();
            closeAnswers.erase (closeAnswers.begin());
            return answer;
        };
        d.askPropertyName = [this] (juce::String& name) {
            name = propertyName;
            return ! propertyName.isEmpty();
        };
        d.showError = [this] (const juce::String& title, const juce::String& message) { errors.add (title + ": " + message); };
    }
    ~ScriptedDialogs() { Zo::Facewright::Dialogs::useDefaults(); }

    static juce::File next (juce::Array<juce::File>& queue)
    {
        if (queue.isEmpty())
            return {};
        return queue.removeAndReturn (0);
    }

    juce::Array<juce::File> filesToOpen, filesToSave;
    std::vector<Zo::Facewright::Dialogs::CloseAnswer> closeAnswers;
    juce::String propertyName;
    juce::StringArray errors;
    int opened = 0, savesAsked = 0, closeQuestions = 0;
};

inline juce::ValueTree parsePanel (const juce::String& xml)
{
    const auto parsed = juce::parseXML (xml);
    EXPECT_NE (parsed, nullptr) << xml;
    return parsed != nullptr ? juce::ValueTree::fromXml (*parsed) : juce::ValueTree();
}

/** A synthetic mouse event on a component, as its peer would deliver it. */
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<int> position, juce::Point<int> downPosition,
                                    juce::ModifierKeys mods, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), mods, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, now, downPosition.toFloat(), now, 1, dragged);
}

/** One gesture: press, optional drag through the path, release. */
inline void gesture (juce::Component& c, juce::Point<int> from, juce::Point<int> to, juce::ModifierKeys held = {},
                     bool rightButton = false)
{
    const auto button = juce::ModifierKeys (rightButton ? juce::ModifierKeys::rightButtonModifier
                                                        : juce::ModifierKeys::leftButtonModifier);
    const auto down = juce::ModifierKeys (held.getRawFlags() | button.getRawFlags());
    c.mouseMove (mouseEvent (c, from, from, held, false));
    c.mouseDown (mouseEvent (c, from, from, down, false));
    const bool moved = from != to;
    if (moved)
    {
        c.mouseDrag (mouseEvent (c, (from + to) / 2, from, down, true));
        c.mouseDrag (mouseEvent (c, to, from, down, true));
    }
    c.mouseUp (mouseEvent (c, to, from, held, moved));
}

} // namespace Zo::Testing::Designer
