/*
 * Turns a short constant table into a map from listening area name to drawing paths, zoom target,
 * zones and measuring points, and answers lookups in it. The first lookup builds the map and later
 * ones share it, so the references handed out point at the same rows for the rest of the run. The
 * helper at the end tells from the microphone name which of a row's two microphone drawings
 * applies.
 */
#include "analysis/app/widgets/ListeningAreaScenario.h"

namespace Zo::Products::Qel3::Analysis::Widgets
{
namespace
{
    // Zones are x, y, width and height, points are x and y, both measured from the centre, so
    // negative values lie left of it or above it.
    struct Row
    {
        const char* name;
        const char* file;
        float zoom, offsetY;
        std::vector<juce::Rectangle<int>> zones;
        std::vector<juce::Point<float>> points;
    };

    // Written about the centre of the reference area; shifted to content
    // coordinates when the table is built.
    std::map<juce::String, ListeningAreaScenario> buildTable()
    {
        const Row rows[] = {
            { "Studio1Chair", "Studio1Chair.svg", 2.5f, -0.03f, { { -91, -64, 183, 128 } }, { { 0, -3 }, { -43, -24 }, { 43, -24 }, { -57, -8 }, { 57, -8 }, { -43, 8 }, { 43, 8 } } },
            { "Studio2Chairs", "Studio2Chair.svg", 2.0f, -0.03f, { { -135, -64, 270, 128 } }, { { 0, -3 }, { -26, -30 }, { 26, -30 }, { -74, -3 }, { 74, -3 }, { -43, 37 }, { 43, 37 } } },
            { "Studio1ChairAndCouch", "Studio1ChairPlusClient.svg", 1.48f, 0.165f, { { -91, -64, 183, 128 }, { -136, 72, 272, 148 } }, { { 0, -3 }, { -21, -29 }, { 21, -29 }, { 0, 100 }, { -72, 160 }, { 0, 160 }, { 72, 160 } } },
            { "MovieTheater", "MovieMixing.svg", 1.1f, 0.0f, { { -209, -98, 418, 313 } }, { { 0, 10 }, { -79, 68 }, { 79, 68 }, { -157, 68 }, { 157, 68 }, { 0, 68 }, { 0, 114 } } },
            { "ProjectStudio", "ProjectStudio.svg", 2.5f, -0.1f, { { -91, -97, 183, 128 } }, { { 0, -33 }, { -25, -55 }, { 25, -55 }, { -25, -15 }, { 25, -15 }, { -43, -35 }, { 43, -35 } } },
        };

        // Integer halves of 489 by 449 give 244 and 224, so the zone at -91, -64 lands at 153, 160
        // with its size unchanged, and the point 0, -3 lands at 244, 221.
        const int cx = scenarioReferenceArea.getWidth() / 2, cy = scenarioReferenceArea.getHeight() / 2;
        std::map<juce::String, ListeningAreaScenario> table;
        for (const auto& row : rows)
        {
            ListeningAreaScenario scenario;
            // One file name serves three folders, so a new row needs its drawing under each of
            // them.
            scenario.scenarioDrawing = juce::String ("SVG/Scenarios/") + row.file;
            scenario.verticalMicDrawing = juce::String ("SVG/MicVertical/") + row.file;
            scenario.horizontalMicDrawing = juce::String ("SVG/MicHorizontal/") + row.file;
            scenario.zoom = row.zoom;
            scenario.offsetY = row.offsetY;
            for (auto zone : row.zones)
                scenario.zones.push_back (zone.translated (cx, cy));
            for (auto point : row.points)
                scenario.points.push_back (point.translated ((float) cx, (float) cy));
            table.emplace (row.name, std::move (scenario));
        }
        return table;
    }
} // namespace

const std::map<juce::String, ListeningAreaScenario>& getListeningAreaScenarios()
{
    static const auto table = buildTable();
    return table;
}

const ListeningAreaScenario& getListeningAreaScenario (const juce::String& listeningArea)
{
    const auto& table = getListeningAreaScenarios();
    const auto found = table.find (listeningArea);
    // The map is ordered by name, so the fallback is MovieTheater, the smallest key, and not the
    // row written first in the table.
    return found != table.end() ? found->second : table.begin()->second;
}

bool isVerticalMic (const juce::String& micType) { return micType == "Condenser" || micType == "CondenserOrange"; }
} // namespace Zo::Products::Qel3::Analysis::Widgets
