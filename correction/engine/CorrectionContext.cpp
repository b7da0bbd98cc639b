#include "correction/engine/CorrectionContext.h"

#include "common/state/CorrectionIds.h"
#include "common/state/ProductFolders.h"
#include "correction/engine/CorrectionSchema.h"

namespace Zo::Products::Qel3::Correction::Engine
{

Common::ProductContext::Descriptor makeCorrectionContextDescriptor()
{
    // The root node is built by the base context, so its type must exist first.
    registerCorrectionNodeType();

    Common::ProductContext::Descriptor descriptor;
    descriptor.title = "Qel3 Correction";
    descriptor.width = 1140;
    descriptor.height = 700;
    descriptor.minScale = 0.8f;
    descriptor.maxScale = 3.0f;
    // Found when the pack is first used, not when an instance is created.
    descriptor.findResourcePath = [] { return Common::getResourcePackFile(); };
    descriptor.rootNodeType = Common::State::CorrectionIds::Qel3CorrectionNode;
    return descriptor;
}

CorrectionContext::CorrectionContext (Correction::AudioProcessor* owner)
    : Common::ProductContext (makeCorrectionContextDescriptor()), processor (owner)
{
}

CorrectionContext::~CorrectionContext() = default;

void CorrectionContext::initialiseScale (Pim::ScaleManager& scale)
{
    auto& node = getRootNode();
    scale.setScale (static_cast<float> (node.getProperty (Common::State::CorrectionIds::ScaleRatioW)),
                    static_cast<float> (node.getProperty (Common::State::CorrectionIds::ScaleRatioH)));
}

} // namespace Zo::Products::Qel3::Correction::Engine
