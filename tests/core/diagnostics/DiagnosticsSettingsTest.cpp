/*
 * Checks DiagnosticsConfig: the values of a fresh config and its current ECU preset, that a copy's
 * presets and current preset change apart from the original's, and which identifiers
 * didPresetsToShow lists.
 */
#include "core/diagnostics/DidPresets.h"
#include "core/projects/DiagnosticsConfig.h"

#include <gtest/gtest.h>

using Core::Models::DiagnosticsConfig;
using Core::Models::DidPreset;
using Core::Models::EcuPreset;

TEST(DiagnosticsSettings, DefaultsAreTheObdStandardAddressing)
{
    const DiagnosticsConfig config;
    const EcuPreset& current = config.current();
    // The current preset starts unnamed, with the addressing and timing values below.
    EXPECT_TRUE(current.name.isEmpty());
    EXPECT_EQ(current.channel, 1);
    EXPECT_EQ(current.requestId, 0x7E0u);
    EXPECT_EQ(current.responseId, 0x7E8u);
    EXPECT_EQ(current.functionalId, 0x7DFu);
    EXPECT_FALSE(current.extendedId);
    EXPECT_EQ(current.p2TimeoutMs, 1000);
    EXPECT_TRUE(current.txPadding);
    EXPECT_EQ(current.padByte, 0xCC);
    EXPECT_EQ(current.fcBlockSize, 8);
    EXPECT_EQ(current.fcStMin, 0);
    EXPECT_EQ(current.nBsMs, 1000);
    EXPECT_EQ(current.nCrMs, 1000);
    EXPECT_TRUE(config.presets.isEmpty());
    EXPECT_TRUE(config.didPresets.isEmpty());
    EXPECT_EQ(config.testerPresentMs, 2000);
    EXPECT_FALSE(config.useSeedKeyDll);
    EXPECT_TRUE(config.seedKeyDll.isEmpty());
    EXPECT_TRUE(config.seedKeyOptions.isEmpty());
}

TEST(DiagnosticsSettings, CopiesAreIndependent)
{
    DiagnosticsConfig original;
    original.presets.append(EcuPreset());
    original.presets[0].name = "Gateway";
    // Changes to the copy's presets and to its current() must leave the original untouched.
    DiagnosticsConfig copy = original;
    copy.presets[0].name = "Body";
    copy.current().requestId = 0x700;
    EXPECT_EQ(original.presets[0].name, "Gateway");
    EXPECT_EQ(original.current().requestId, 0x7E0u);
}

TEST(DiagnosticsSettings, BuiltInIdentifiersStandInForAnEmptyList)
{
    const QVector<DidPreset> builtIn{{0xF190, "VIN"},
                                     {0xF18C, "Serial number"},
                                     {0xF187, "Part number"},
                                     {0xF189, "Software version"},
                                     {0xF186, "Active session"}};
    DiagnosticsConfig config;
    // With no configured identifiers the five built-in ones are shown, in this order.
    EXPECT_EQ(Core::Diagnostics::didPresetsToShow(config), builtIn);

    config.didPresets.append({0x0100, "Odometer"});
    // One configured identifier replaces the built-ins entirely; they are not merged in.
    EXPECT_EQ(Core::Diagnostics::didPresetsToShow(config), QVector<DidPreset>({{0x0100, "Odometer"}}));
}
