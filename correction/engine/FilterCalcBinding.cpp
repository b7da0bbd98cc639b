/*
 * Routes changes of the node's keys and of its child list into calculation requests; both end in
 * the same calculator, told apart by the measurementChanged argument.
 */
#include "correction/engine/FilterCalcBinding.h"

namespace Zo::Products::Qel3::Correction::Engine
{

namespace State = Common::State;

FilterCalcBindings bindFilterCalculation (FilterCalc& calculator, State::ValueTreeController& controller,
                                          const State::Node& correctionNode)
{
    // The request callbacks capture this copy, so they don't depend on the caller's reference
    // staying alive. The calculator and the controller are captured by reference and must outlive
    // the callbacks.
    const State::Node node (correctionNode);
    FilterCalcBindings bindings;

    // The children present now are taken on without a request of their
    // own: the measurement binding below asks for the first design.
    for (const auto& child : node.getChildren())
        controller.addNode (child);

    bindings.design = controller.addUpdateFunction (
        FilterCalc::makeWatchedKeys (false),
        [&calculator, node] { calculator.requestCalculation (node, false); },
        false, false);

    // Taken after the design binding exists and captured by value, because the local bindings
    // struct is gone when a child callback runs.
    auto* design = bindings.design;
    controller.setChildAddedCallback ([&controller, design] (State::Node& parent, int index) {
        controller.addNode (parent.getChild (index));
        controller.trigger (design);
    });
    controller.setChildRemovedCallback ([&controller, design] (State::Node&, State::Node& child, int) {
        controller.removeNode (child);
        controller.trigger (design);
    });

    bindings.measurement = controller.addUpdateFunction (
        FilterCalc::makeWatchedKeys (true),
        [&calculator, node] { calculator.requestCalculation (node, true); },
        false, true);
    return bindings;
}

} // namespace Zo::Products::Qel3::Correction::Engine
