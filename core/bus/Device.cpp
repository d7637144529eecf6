/*
 * Turns device types and statuses into display names and keeps a registry device's status. It logs
 * the device's creation and every real status change through the log manager.
 */
#include "core/bus/Device.h"

#include "infrastructure/logging/LogManager.h"

#include <stdexcept>

namespace Core::Bus {

std::string deviceTypeName(DeviceType type)
{
    switch (type) {
    case DeviceType::Unknown: return "Unknown";
    case DeviceType::PeakUsbCan: return "PEAK USB CAN";
    case DeviceType::VectorCan: return "Vector CAN";
    case DeviceType::KvaserCan: return "Kvaser CAN";
    case DeviceType::EtasBoa: return "ETAS BOA";
    case DeviceType::IcsNeoVi: return "ICS neoVI";
    case DeviceType::IxxatVci: return "IXXAT VCI";
    case DeviceType::Mhs: return "MHS";
    case DeviceType::Nsi: return "NSI";
    case DeviceType::Vscom: return "VSCOM";
    case DeviceType::IView: return "iVIEW";
    case DeviceType::IsolarEveVcan: return "ISOLAR EVE VCAN";
    case DeviceType::Simulation: return "Simulation";
    }
    // Reached only for a value outside the listed enumerators, such as a DeviceType cast from the
    // integer 42.
    return "Unknown";
}

std::string deviceStatusName(DeviceStatus status)
{
    switch (status) {
    case DeviceStatus::Disconnected: return "Disconnected";
    case DeviceStatus::Connecting: return "Connecting";
    case DeviceStatus::Connected: return "Connected";
    case DeviceStatus::Error: return "Error";
    }
    return "Unknown";
}

Device::Device(const std::string& name, DeviceType type, Protocol bus)
    : m_name(name), m_type(type), m_bus(bus)
{
    // The name is checked after the members are set; a 256-character name throws "Device name too
    // long" and no Device is made.
    if (m_name.empty())
        throw std::invalid_argument("Device name cannot be empty");
    if (m_name.size() > kMaxNameLength)
        throw std::invalid_argument("Device name too long");
    LogManager::getInstance().debug("Device created: " + m_name + " Type: " + Core::Bus::deviceTypeName(m_type)
                                    + " Bus: " + protocolToString(m_bus));
}

void Device::setStatus(DeviceStatus status)
{
    // Setting the current status again returns here, so it neither logs nor clears errors or
    // statistics.
    if (status == m_status)
        return;
    const DeviceStatus old = m_status;
    m_status = status;
    LogManager::getInstance().info("Device '" + m_name + "' status changed from " + Core::Bus::deviceStatusName(old)
                                   + " to " + Core::Bus::deviceStatusName(status));
    if (status == DeviceStatus::Connected)
        errors.clear();
    if (status == DeviceStatus::Disconnected) {
        // A default DeviceStatistics sets every counter back to zero; a later Connected does not
        // restore them.
        statistics = DeviceStatistics{};
        LogManager::getInstance().debug("Device '" + m_name + "' statistics reset");
    }
}

} // namespace Core::Bus
