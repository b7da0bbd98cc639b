#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

namespace Zo::Products::Qel3::Analysis::Widgets
{
/** The area every scenario's zones, points and drawings are laid out on: the
    room canvas shows them in place at this size. */
inline const juce::Rectangle<int> scenarioReferenceArea { 0, 0, 489, 449 };

/** One listening area: its drawings in the pack, the view the capture page
    zooms to, its listening zones and its seven measuring points, in content
    coordinates of the room canvas. */
struct ListeningAreaScenario
{
    juce::String scenarioDrawing;
    juce::String verticalMicDrawing;
    juce::String horizontalMicDrawing;
    float zoom = 1.0f;
    float offsetY = 0.0f;
    std::vector<juce::Rectangle<int>> zones;
    std::vector<juce::Point<float>> points;
};

/** Every scenario by its "ListeningArea" value; built once, thread-safely. */
const std::map<juce::String, ListeningAreaScenario>& getListeningAreaScenarios();

/** The row of a "ListeningArea" value; the table's first row for any other. */
const ListeningAreaScenario& getListeningAreaScenario (const juce::String& listeningArea);

/** True for the house condenser microphones, which are held upright. */
bool isVerticalMic (const juce::String& micType);
} // namespace Zo::Products::Qel3::Analysis::Widgets
