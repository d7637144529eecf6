/*
 * Checks chooseDiagBackend, which turns the connection state, the device vendor text and whether a
 * CAN channel is open into either a diagnostics backend or a hint for the user. The device backend
 * is given a path from NvbStandin; the simulated one is also built without a path.
 */
#include "core/diagnostics/DiagBackendChoice.h"
#include "core/diagnostics/NvbDiagBackend.h"
#include "core/diagnostics/SimDiagBackend.h"
#include "core/projects/DiagnosticsConfig.h"
#include "support/NvbStandin.h"

#include <gtest/gtest.h>

#include <chrono>

using Core::Diagnostics::chooseDiagBackend;
using Drivers::DiagStatus;

TEST(DiagBackendChoice, FollowsTheConnectedDevice)
{
    // None means no backend; the other two name the backend class expected.
    enum class Kind { None, Device, Simulated };
    const QString noChannel = "Open a CAN channel in Hardware to use diagnostics.";
    const QString unsupported =
        "This device does not support diagnostics. Diagnostics works with MZR-NVB and the simulated CAN device.";
    struct Case {
        bool connected;
        const char* vendor;
        bool canChannel;
        Kind kind;
        QString hint;
    };
    // Not connected gives neither backend nor hint; without a CAN channel the channel hint wins
    // even for an unsupported vendor such as PEAK, and vendor names match case-sensitively, so
    // "tarvo" is unsupported.
    const Case cases[] = {
        {false, "", false, Kind::None, QString()},
        {false, "TARVO", true, Kind::None, QString()},
        {true, "TARVO", true, Kind::Device, QString()},
        {true, "SIMULATION", true, Kind::Simulated, QString()},
        {true, "TARVO", false, Kind::None, noChannel},
        {true, "SIMULATION", false, Kind::None, noChannel},
        {true, "PEAK", true, Kind::None, unsupported},
        {true, "PEAK", false, Kind::None, noChannel},
        {true, "tarvo", true, Kind::None, unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vendor) + (c.connected ? " connected" : "") + (c.canChannel ? " CAN" : ""));
        const auto choice = chooseDiagBackend(c.connected, c.vendor, c.canChannel, TestSupport::NvbStandin::path());
        EXPECT_EQ(choice.hint, c.hint);
        // Exactly one kind holds per case, so a backend of the wrong class fails one of these
        // three checks.
        EXPECT_EQ(choice.backend == nullptr, c.kind == Kind::None);
        EXPECT_EQ(dynamic_cast<Drivers::NvbDiagBackend*>(choice.backend.get()) != nullptr, c.kind == Kind::Device);
        EXPECT_EQ(dynamic_cast<Drivers::SimDiagBackend*>(choice.backend.get()) != nullptr, c.kind == Kind::Simulated);
    }
}

TEST(DiagBackendChoice, SimulatedDeviceAnswersTheDefaultAddressing)
{
    // No path is passed here; the simulated backend is still expected.
    const auto choice = chooseDiagBackend(true, "SIMULATION", true);
    ASSERT_TRUE(choice.backend);
    EXPECT_EQ(choice.backend->configure(Core::Models::DiagnosticsConfig().current()).status, DiagStatus::Positive);
    const auto start = std::chrono::steady_clock::now();
    const Drivers::DiagResult result = choice.backend->request({0x22, 0xF1, 0x86}, false);
    // The simulated answer is expected to take at least 8 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(8));
    EXPECT_EQ(result.status, DiagStatus::Positive);
    // The positive reply starts with 0x62 and repeats bytes 2 and 3 of the request, then one data
    // byte.
    EXPECT_EQ(result.response, std::vector<uint8_t>({0x62, 0xF1, 0x86, 0x01}));
}

TEST(DiagBackendChoice, DeviceBackEndStartsOnTheFirstChannel)
{
    TestSupport::NvbStandin standin;
    const auto choice = chooseDiagBackend(true, "TARVO", true, TestSupport::NvbStandin::path());
    auto* device = dynamic_cast<Drivers::NvbDiagBackend*>(choice.backend.get());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->channel(), 1);
}
