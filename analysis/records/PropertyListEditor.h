#pragma once

#include "analysis/records/PropertyEditors.h"
#include "common/gui/binding/ValueTreeWidgetController.h"
#include "common/state/Node.h"
#include "common/state/UpdateQueue.h"
#include "toolkit/core/Timer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Products::Qel3::Common::State
{
/** Every declared property of one node as an editable row, grouped under a
    header per category ("Trimming", "User", "AudioEngine", "Internal", in
    that order; other categories are not listed) and sorted by key in natural,
    case-insensitive order. Edits go straight into the node; the rows follow
    changes from anywhere through the list's own update queue, drained every
    33 ms.

    It is also the drag container of its rows: the waveform of an audio row
    leaves the window as a WAV file. Message thread only. */
class PropertyListEditor : public juce::Component,
                           public juce::DragAndDropContainer
{
public:
    explicit PropertyListEditor (const Node& node);
    ~PropertyListEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** An external file drag for a description naming an existing ".wav"
        file (any case), copy only; nothing for any other description. */
    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                               juce::StringArray& files, bool& canMoveFiles) override;

    /** Headers and editors in display order. A header is named
        "<Category> properties", its text. */
    int getNumRows() const noexcept { return rows.size(); }
    juce::Component* getRow (int index) const noexcept { return rows[index]; }

    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getContent() noexcept { return content; }
    UpdateQueue& getUpdateQueue() noexcept { return queue; }

    /** The editor of a property type; null for "Void" and unknown types. */
    static std::unique_ptr<PropertyEditor> createEditor (const juce::Identifier& type, const Node& node,
                                                         ValueTreeWidgetController& controller,
                                                         const juce::Identifier& key);

private:
    void buildRows();

    Pim::Timer timer;
    UpdateQueue queue;
    Node node;
    ValueTreeWidgetController controller { &queue, node };
    juce::Viewport viewport;
    juce::Component content;
    juce::OwnedArray<juce::Component> rows;

    JUCE_DECLARE_NON_COPYABLE (PropertyListEditor)
};
} // namespace Zo::Products::Qel3::Common::State
