#pragma once

#include "drivers/interface/HardwareInterface.h"
#include "drivers/interface/HardwareTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

// Registry key of a driver kind: the bus kind (0 CAN, 1 LIN) and the driver's device kind byte
// (0 PEAK, 5 simulation, 6 the maker's adapter).
struct DriverKey {
    uint8_t busType = 0;
    uint8_t deviceType = 0;

    bool operator==(const DriverKey& other) const noexcept
    {
        return busType == other.busType && deviceType == other.deviceType;
    }
};

struct DriverKeyHash {
    // 32-bit FNV-1a of one byte.
    static constexpr uint32_t fnv1a(uint8_t byte) noexcept
    {
        return static_cast<uint32_t>((2166136261u ^ byte) * 16777619u);
    }
    std::size_t operator()(const DriverKey& key) const noexcept
    {
        return static_cast<std::size_t>(fnv1a(key.busType) ^ static_cast<uint32_t>(fnv1a(key.deviceType) << 8));
    }
};

// The process-wide registry that creates drivers by kind. It only creates: a created driver
// belongs to the caller.
class HardwareFactory {
public:
    using DriverFactory = std::function<std::unique_ptr<Drivers::HardwareInterface>(const std::string& interfaceId)>;

    static constexpr uint8_t kBusCan = 0;
    static constexpr uint8_t kBusLin = 1;

    // The single registry, created with its built-in driver kinds on first use.
    static HardwareFactory* getInstance();

    HardwareFactory(const HardwareFactory&) = delete;
    HardwareFactory& operator=(const HardwareFactory&) = delete;
    ~HardwareFactory() = default;

    // Stores the factory under the key, replacing an earlier one; false for an empty function.
    bool registerDriver(uint8_t busType, uint8_t deviceType, DriverFactory factory);
    bool isRegistered(uint8_t busType, uint8_t deviceType);
    // A new driver, or null for an unknown key or a factory that throws. Never throws.
    std::unique_ptr<Drivers::HardwareInterface> createDriver(uint8_t busType, uint8_t deviceType,
                                                             const std::string& interfaceId);

    bool isInitialized() const noexcept { return m_initialized.load(); }

private:
    HardwareFactory();

    // The driver kinds the system offers; run once by the constructor.
    void registerBuiltinDrivers();
    void addBuiltinKind(DriverKey key, DriverFactory factory, const Drivers::DeviceConfiguration& defaults,
                        const std::string& description);

    std::unordered_map<DriverKey, DriverFactory, DriverKeyHash> m_factories;
    std::unordered_map<DriverKey, Drivers::DeviceConfiguration, DriverKeyHash> m_defaultConfigurations;
    std::unordered_map<DriverKey, std::string, DriverKeyHash> m_descriptions;
    std::mutex m_mutex;
    std::atomic<bool> m_initialized{false};
};
