/*
 * Builds a window that pairs a tree of nodes with an inspector for the selected one. Selecting a
 * tree item calls showNode(), which swaps the inspector in both the layout and the content
 * component and lays the content out again. The layout and the tree view hold plain pointers to
 * what the window owns, so things are taken out of them before they are destroyed.
 */
#include "analysis/records/DebugNodeWindow.h"

#include "analysis/records/PropertyListEditor.h"

namespace Zo::Products::Qel3::Common::State
{
namespace
{
    const juce::Colour barColour { 50, 50, 50 };
    const juce::Colour treeFill { 30, 30, 30 };
    const juce::Colour selectedFill { 60, 60, 60 };
    const juce::Colour orange { 242, 101, 34 };
    const juce::Colour greyText { 179, 179, 179 };

    /** One node of the inspected tree; its children are listed when it is
        opened, as they are then. Picking it shows its node. */
    class NodeTreeItem : public juce::TreeViewItem
    {
    public:
        NodeTreeItem (const Node& shown, DebugNodeWindow& owner) : node (shown), window (owner) {}

        bool mightContainSubItems() override { return node.getNumChildren() > 0; }

        juce::String getUniqueName() const override
        {
            return node.getType().toString() + "#" + juce::String (node.getIndexInParent());
        }

        // Closing drops the sub-items and opening builds them afresh, so closing and reopening an
        // item picks up children added or removed since. addSubItem takes ownership of the new
        // items.
        void itemOpennessChanged (bool isNowOpen) override
        {
            clearSubItems();
            if (isNowOpen)
                for (const auto& child : node.getChildren())
                    addSubItem (new NodeTreeItem (child, window));
        }

        void paintItem (juce::Graphics& g, int width, int height) override
        {
            if (isSelected())
                g.fillAll (selectedFill);
            // A negative index means the node has no parent; then the type is shown without a
            // number.
            const auto index = node.getIndexInParent();
            const auto text = node.getType().toString() + (index >= 0 ? " " + juce::String (index) : juce::String());
            g.setColour (isSelected() ? orange : greyText);
            g.setFont (juce::Font (14.0f));
            g.drawText (text, 4, 0, width - 8, height, juce::Justification::centredLeft, true);
        }

        void itemSelectionChanged (bool isNowSelected) override
        {
            if (isNowSelected)
                window.showNode (node);
        }

    private:
        Node node;
        DebugNodeWindow& window;
    };
} // namespace

DebugNodeWindow::DebugNodeWindow (const juce::String& title, const Node& root)
    : juce::DocumentWindow (title, barColour, juce::DocumentWindow::closeButton),
      treeView (std::make_unique<juce::TreeView>()),
      rootItem (std::make_unique<NodeTreeItem> (root, *this))
{
    content.setPaintFunction ([] (Pim::LambdaComponent*, juce::Graphics& g) { g.fillAll (juce::Colours::black); });
    content.setResizedFunction ([this] (Pim::LambdaComponent* c) { layout.layOut (0, 0, c->getWidth(), c->getHeight()); });

    treeView->setColour (juce::TreeView::backgroundColourId, treeFill);
    treeView->setColour (juce::TreeView::linesColourId, greyText);
    treeView->setDefaultOpenness (false);
    treeView->setRootItem (rootItem.get());
    rootItem->setOpen (true);
    // Without a notification, because itemSelectionChanged would call showNode() here and put the
    // inspector into the layout ahead of the tree. showNode (root) follows once the tree is in.
    rootItem->setSelected (true, true, juce::dontSendNotification);
    content.addAndMakeVisible (*treeView);
    layout.addComponent (treeView.get(), treeWidth, treeWidth, treeWidth, 0);

    setUsingNativeTitleBar (false);
    setTitleBarHeight (26);
    setResizable (true, false);
    showNode (root);
    // The size is set before the content is handed over, since the window then fits itself to it:
    // 620 by 600 plus title bar and border.
    content.setSize (treeWidth + 400, 600);
    setContentNonOwned (&content, true);
    centreWithSize (getWidth(), getHeight());
}

DebugNodeWindow::~DebugNodeWindow()
{
    clearContentComponent();
    // The tree view does not own its root item, so it must let go of it before the item is
    // deleted.
    treeView->setRootItem (nullptr);
    rootItem.reset();
}

void DebugNodeWindow::showNode (const Node& node)
{
    if (inspector != nullptr)
    {
        // The layout has to forget the component while it still exists.
        layout.removeItem (inspector.get());
        inspector.reset();
    }

    // The fallback below covers three cases: no type definition, no makeInspector, and a
    // makeInspector that returned null.
    if (const auto* type = node.getTypeDefinition(); type != nullptr && type->makeInspector)
        inspector = type->makeInspector (node);
    if (inspector == nullptr)
        inspector = std::make_unique<PropertyListEditor> (node);

    layout.addComponent (inspector.get(), 400, 100000, 400, 1);
    content.addAndMakeVisible (*inspector);
    // The content's size has not changed, so nothing else would lay out the new inspector.
    content.resized();
}

void DebugNodeWindow::closeButtonPressed()
{
    if (closeCallback)
        closeCallback();
}
} // namespace Zo::Products::Qel3::Common::State
