#include "correction/virtual_monitoring/VirtualMonitoringCatalogue.h"
#include "correction/virtual_monitoring/VirtualMonitoringTables.h"
#include "common/state/CorrectionIds.h"

#include <utility>
#include <vector>

namespace Zo::Products::Qel3::Correction::Engine
{
namespace
{
    using Common::State::VMResponse;
    using Common::State::VMResponseDescriptor;

    // The state's device ids, in the order of the tables; the schema offers the
    // same constants as the choices of VirtualMonitoring.
    const juce::Identifier* const deviceIds[VirtualMonitoringTables::numDevices] {
        &Common::State::CorrectionIds::VirtualDevices::OstraMM,
        &Common::State::CorrectionIds::VirtualDevices::OstraMTM,
        &Common::State::CorrectionIds::VirtualDevices::K22,
        &Common::State::CorrectionIds::VirtualDevices::R17,
        &Common::State::CorrectionIds::VirtualDevices::M48C,
        &Common::State::CorrectionIds::VirtualDevices::M52C,
        &Common::State::CorrectionIds::VirtualDevices::T714,
        &Common::State::CorrectionIds::VirtualDevices::V882,
        &Common::State::CorrectionIds::VirtualDevices::R63,
        &Common::State::CorrectionIds::VirtualDevices::Laptop15,
        &Common::State::CorrectionIds::VirtualDevices::Phone61,
        &Common::State::CorrectionIds::VirtualDevices::TV49,
        &Common::State::CorrectionIds::VirtualDevices::TV26,
        &Common::State::CorrectionIds::VirtualDevices::Car,
    };

    const VirtualMonitoringTables::Device* findDevice (const juce::String& deviceId)
    {
        // Whole strings, case-sensitive, code point by code point; the first
        // equal id wins.
        for (int n = 0; n < VirtualMonitoringTables::numDevices; ++n)
            if (deviceId == deviceIds[n]->toString())
                return &VirtualMonitoringTables::devices[n];

        return nullptr;
    }

    VMResponseDescriptor makeDescriptor (const VirtualMonitoringTables::Device& device)
    {
        std::vector<std::pair<float, float>> pairs;
        pairs.reserve (static_cast<size_t> (device.numPoints));

        for (int n = 0; n < device.numPoints; ++n)
            pairs.emplace_back (VirtualMonitoringTables::gridFrequencies[device.firstGridPoint + n], device.levels[n]);

        return { device.referenceLevel, device.weight, pairs };
    }
} // namespace

VMResponse::Ptr makeVirtualMonitoringResponse (const juce::String& deviceId)
{
    const auto* device = findDevice (deviceId);
    if (device == nullptr)
        return VMResponse::Ptr (new VMResponse());

    // The descriptor owns its own copy of the pairs; it is released as soon as
    // the response has split them into its two lists.
    const auto descriptor = makeDescriptor (*device);
    return VMResponse::Ptr (new VMResponse (descriptor));
}
} // namespace Zo::Products::Qel3::Correction::Engine
