/*
 * Turns changes of node keys into closures queued for the processing module, with one list slot
 * per binding.
 */
#include "correction/engine/audio/ModuleUpdateController.h"

namespace Zo::Products::Qel3::Correction::Engine
{

ModuleUpdateController::ModuleUpdateController (const Common::State::Node& node)
    : ValueTreeController (nullptr, node)
{
}

ModuleUpdateController::~ModuleUpdateController() = default;

Common::State::UpdateFunction* ModuleUpdateController::addModuleBinding (const juce::Array<juce::Identifier>& keys,
                                                                         Maker maker)
{
    auto& slot = list.makeSlot();
    // The lambda holds the slot by reference, so the slot must keep its address while the binding
    // exists.
    return addUpdateFunction (
        keys, [this, &slot, maker = std::move (maker)] { list.queue (slot, maker()); }, true, true);
}

} // namespace Zo::Products::Qel3::Correction::Engine
