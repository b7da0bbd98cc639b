#include "correction/engine/CustomTargets.h"

#include "common/state/CorrectionIds.h"
#include "common/state/ProductFolders.h"
#include "common/state/StateIds.h"
#include "correction/engine/CorrectionSchema.h"
#include "toolkit/core/BoundedXml.h"

namespace Zo::Products::Qel3::Correction::Engine
{

namespace Ids = Common::State::Ids;
namespace CorrectionIds = Common::State::CorrectionIds;

std::vector<CustomTargetEntry> listCustomTargets()
{
    const auto folder = Common::getCorrectionPresetsFolder();
    std::vector<CustomTargetEntry> entries;
    entries.reserve (4);
    for (int n = 1; n <= 4; ++n)
        entries.push_back ({ "Custom " + juce::String (n), folder.getChildFile ("Custom" + juce::String (n) + ".qel3t") });
    return entries;
}

namespace
{
    const CustomTargetEntry* findEntry (const std::vector<CustomTargetEntry>& entries, const juce::String& target)
    {
        for (const auto& entry : entries)
            if (entry.displayName == target)
                return &entry;
        return nullptr;
    }
} // namespace

namespace
{
    // A target file is the user's own, but it may be cut short or edited: XML
    // that parses yet lacks the target points would otherwise replace the
    // node's six points with none (or with any number), which no filter can
    // be designed from. Such a file counts as unreadable.
    juce::ValueTree readTargetFile (const juce::File& file, const Common::State::Node& node)
    {
        const auto xml = Zo::Pim::parseBoundedXmlFile (file, Common::State::Node::maxSavedFileBytes);
        if (xml == nullptr)
            return {};
        auto tree = juce::ValueTree::fromXml (*xml);
        if (! tree.hasType (node.getType()) || ! hasTargetPointsOfSchemaShape (tree))
            return {};
        return tree;
    }
} // namespace

bool applyTarget (Common::State::Node& correctionNode, const juce::String& target)
{
    const auto entries = listCustomTargets();
    if (const auto* entry = findEntry (entries, target))
        if (const auto tree = readTargetFile (entry->file, correctionNode); tree.isValid())
            if (correctionNode.restoreFromTree (tree, Ids::SavedToPreset))
                return true;

    correctionNode.resetToDefaults (true, Ids::SavedToPreset);
    return false;
}

bool saveCurrentTarget (const Common::State::Node& correctionNode)
{
    const auto entries = listCustomTargets();
    const auto* entry = findEntry (entries, correctionNode.getProperty (CorrectionIds::Target).toString());
    return entry != nullptr && correctionNode.saveToFile (entry->file, Ids::SavedToPreset, true);
}

} // namespace Zo::Products::Qel3::Correction::Engine
