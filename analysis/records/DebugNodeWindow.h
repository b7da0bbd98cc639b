#pragma once

#include "common/state/Node.h"
#include "toolkit/widgets/layout/LambdaComponent.h"
#include "toolkit/widgets/layout/Layout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Zo::Products::Qel3::Common::State
{
/** The node inspector: a window with the tree of a node and its children on
    the left and, on the right, the inspector of the node picked there: the
    node type's own (NodeTypeDefinition::makeInspector) when it has one, else
    a PropertyListEditor. A developer tool; the program never opens it.
    Message thread only. */
class DebugNodeWindow : public juce::DocumentWindow
{
public:
    DebugNodeWindow (const juce::String& title, const Node& root);
    ~DebugNodeWindow() override;

    /** Replaces the inspector by one of the node. */
    void showNode (const Node& node);

    /** Called by the close button; without one the button does nothing. */
    void setCloseCallback (std::function<void()> callback) { closeCallback = std::move (callback); }
    void closeButtonPressed() override;

    juce::Component* getInspector() const noexcept { return inspector.get(); }
    juce::TreeView& getTreeView() noexcept { return *treeView; }

    static constexpr int treeWidth = 220;

private:
    std::function<void()> closeCallback;
    Pim::LambdaComponent content;
    std::unique_ptr<juce::TreeView> treeView;
    std::unique_ptr<juce::TreeViewItem> rootItem;
    std::unique_ptr<juce::Component> inspector;
    Pim::Layout layout { 0 };

    JUCE_DECLARE_NON_COPYABLE (DebugNodeWindow)
};
} // namespace Zo::Products::Qel3::Common::State
