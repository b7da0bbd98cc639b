/*
 * Shows one node's declared properties as a scrolling stack of rows. The constructor fills `rows`
 * once through buildRows, which asks createEditor for the editor fitting each property's type;
 * resized then places the rows from top to bottom inside the viewport's content. The timer drains
 * `queue`, through which the shared controller passes node changes on to the editors. The rows
 * refer to that controller, so they must be gone before it is.
 */
#include "analysis/records/PropertyListEditor.h"

#include "analysis/records/ValuePropertyEditors.h"
#include "toolkit/widgets/layout/LambdaComponent.h"

#include <algorithm>

namespace Zo::Products::Qel3::Common::State
{
namespace
{
    const juce::Colour listFill { 120, 120, 120 };
    const juce::Colour headerFill { 242, 101, 34 };
    const juce::Colour headerText { 27, 27, 27 };

    std::unique_ptr<juce::Component> makeHeader (const juce::Identifier& category)
    {
        auto header = std::make_unique<Pim::LambdaComponent>();
        header->setName (category.toString() + " properties");
        // Only the height counts: PropertyListEditor::resized replaces the width.
        header->setSize (600, 30);
        header->setPaintFunction ([] (Pim::LambdaComponent* c, juce::Graphics& g) {
            g.fillAll (headerFill);
            g.setColour (headerText);
            g.setFont (juce::Font (15.0f, juce::Font::bold));
            g.drawText (c->getName(), c->getLocalBounds(), juce::Justification::centred, true);
        });
        return header;
    }
} // namespace

PropertyListEditor::PropertyListEditor (const Node& nodeToEdit)
    : node (nodeToEdit)
{
    timer.setCallback ([this] { queue.processAll(); });
    viewport.setScrollBarsShown (true, false);
    // The rows must exist before setSize, whose call to resized() stacks them.
    buildRows();
    // The false leaves ownership with this class, as `content` is a member.
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);
    setSize (400, 600);
    timer.start();
}

PropertyListEditor::~PropertyListEditor()
{
    timer.stop();
    // `content` is declared after `viewport` and so destroyed first; the viewport lets go of it
    // beforehand.
    viewport.setViewedComponent (nullptr, false);
}

std::unique_ptr<PropertyEditor> PropertyListEditor::createEditor (const juce::Identifier& type, const Node& node,
                                                                  ValueTreeWidgetController& controller,
                                                                  const juce::Identifier& key)
{
    namespace T = Ids::Types;
    if (type == T::Bool)
        return std::make_unique<BoolPropertyEditor> (node, controller, key);
    if (type == T::Int32 || type == T::Float32 || type == T::Float64)
        return std::make_unique<NumericPropertyEditor> (node, controller, key);
    if (type == T::Enum)
        return std::make_unique<EnumPropertyEditor> (node, controller, key);
    if (type == T::Text)
        return std::make_unique<TextPropertyEditor> (node, controller, key);
    if (type == T::AudioBuffer)
        return std::make_unique<AudioBufferPropertyEditor> (node, controller, key);
    if (type == T::MicResponse)
        return std::make_unique<MicResponsePropertyEditor> (node, controller, key);
    if (type == T::VMResponse)
        return std::make_unique<VMResponsePropertyEditor> (node, controller, key);
    // buildRows skips a property that gets null, so it has no row.
    return nullptr;
}

void PropertyListEditor::buildRows()
{
    const auto* type = node.getTypeDefinition();
    if (type == nullptr)
        return;

    for (const auto& category : getStateCategories())
    {
        auto properties = type->getDefinitionsInCategory (category);
        if (properties.empty())
            continue;
        // Natural order compares digit runs as numbers: "Gain2" comes before "Gain10".
        std::sort (properties.begin(), properties.end(), [] (const auto& a, const auto& b) {
            return a.first.toString().compareNatural (b.first.toString(), false) < 0;
        });

        auto header = makeHeader (category);
        content.addAndMakeVisible (*header);
        // `rows` takes ownership; `content` merely refers to its children.
        rows.add (header.release());

        for (const auto& [key, definition] : properties)
            if (auto editor = createEditor (definition.getType(), node, controller, key))
            {
                content.addAndMakeVisible (*editor);
                rows.add (editor.release());
            }
    }
}

void PropertyListEditor::paint (juce::Graphics& g) { g.fillAll (listFill); }

void PropertyListEditor::resized()
{
    viewport.setBounds (getLocalBounds());

    // Heights were fixed when the rows were built. A header of 30, a toggle of 50 and a slider of
    // 40 start at 0, 30 and 80 and make a content height of 120.
    int height = 0;
    for (auto* row : rows)
        height += row->getHeight();
    // Rows stay clear of the scroll bar when there is one.
    const auto width = viewport.getWidth() - (height > viewport.getHeight() ? viewport.getScrollBarThickness() : 0);

    int y = 0;
    for (auto* row : rows)
    {
        row->setBounds (0, y, width, row->getHeight());
        y += row->getHeight();
    }
    content.setSize (width, height);
}

bool PropertyListEditor::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                                               juce::StringArray& files, bool& canMoveFiles)
{
    // The description is the path that an audio row's startDrag passed on. It is tested for being
    // absolute before a juce::File is made of it, since that class expects absolute paths.
    const auto path = details.description.toString();
    if (! path.endsWithIgnoreCase (".wav") || ! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
        return false;
    files.add (path);
    // A move would take the temporary file away from the row that still offers it.
    canMoveFiles = false;
    return true;
}
} // namespace Zo::Products::Qel3::Common::State
