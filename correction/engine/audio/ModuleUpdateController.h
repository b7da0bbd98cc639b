#pragma once

#include "common/state/ValueTreeController.h"
#include "correction/engine/audio/Module.h"
#include "toolkit/core/ModuleUpdateList.h"

#include <functional>

namespace Zo::Products::Qel3::Correction::Engine
{

/** Binds node keys to closures that run against the processing module on
    the audio thread, through the module-update list.

    Threads: the bindings run at once on the thread that changes the node
    (the message thread) and queue their closures there; runModuleUpdates is
    the list's single consumer (the audio thread, or prepare while nothing
    processes) and neither allocates nor frees.
*/
class ModuleUpdateController : public Common::State::ValueTreeController
{
public:
    using Module = Lor::FX::Qel3::Module;
    using List = Pim::ModuleUpdateList<Module>;
    using Closure = List::Closure;
    /** Reads the key's value from the node and returns the closure to run. */
    using Maker = std::function<Closure()>;

    explicit ModuleUpdateController (const Common::State::Node& node);
    ~ModuleUpdateController() override;

    /** A binding of its own slot on the keys; runs once at installation. */
    Common::State::UpdateFunction* addModuleBinding (const juce::Array<juce::Identifier>& keys, Maker maker);

    void queueModuleUpdate (List::Slot& slot, Closure closure) { list.queue (slot, std::move (closure)); }
    void queueOneShotUpdate (Closure closure) { list.queueOneShot (std::move (closure)); }
    /** Runs the queued closures; returns how many ran. */
    int runModuleUpdates (Module& module) noexcept { return list.run (module); }

private:
    List list;
};

} // namespace Zo::Products::Qel3::Correction::Engine
