#pragma once

#include "common/state/ProductContext.h"

namespace Zo::Products::Qel3::Correction
{
class AudioProcessor;
class AudioProcessorEditor;
} // namespace Zo::Products::Qel3::Correction

namespace Zo::Products::Qel3::Correction::Engine
{

/** The plug-in's product context: the correction node "Qel3CorrectionNode"
    with its settings file "Qel3 Correction", the resources and the interface
    scale, plus the two back-pointers the editor's sections use.

    Created, used and destroyed on the message thread, one per plug-in
    instance. The node type is registered by the first instance of the
    process and reused by the later ones. */
class CorrectionContext : public Common::ProductContext
{
public:
    explicit CorrectionContext (Correction::AudioProcessor* owner);
    /** The base context writes the settings-scope properties to the settings file. */
    ~CorrectionContext() override;

    /** The open editor stores itself here and clears the pointer when it closes. */
    void setEditor (Correction::AudioProcessorEditor* openEditor) noexcept { editor = openEditor; }
    Correction::AudioProcessorEditor* getEditor() const noexcept { return editor; }
    Correction::AudioProcessor* getProcessor() const noexcept { return processor; }

protected:
    /** The scale stored in the node (ScaleRatioW, ScaleRatioH). */
    void initialiseScale (Pim::ScaleManager& scale) override;

private:
    Correction::AudioProcessor* const processor;
    Correction::AudioProcessorEditor* editor = nullptr;

    JUCE_DECLARE_NON_COPYABLE (CorrectionContext)
};

/** "Qel3 Correction", 1140 x 700, scales 0.8 to 3.0, the product's resource
    pack, root node type "Qel3CorrectionNode"; registers the node type first. */
Common::ProductContext::Descriptor makeCorrectionContextDescriptor();

} // namespace Zo::Products::Qel3::Correction::Engine
