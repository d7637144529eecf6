#pragma once

#include "gui/widgets/DeviceEnumeration.h"
#include "gui/widgets/HardwareRecords.h"

namespace TestSupport {

// An enabled channel with the defaults a found channel has ("CAN", 1 gives CAN1 at 500 kbit/s).
inline GUI::Widgets::ChannelConfig enabledChannel(const char* bus, int number)
{
    GUI::Widgets::ChannelConfig c =
        GUI::Widgets::defaultChannel(QString::fromLatin1(bus), number, QStringLiteral("Channel %1"));
    c.enabled = true;
    return c;
}

// CAN1 of the maker's interface as a user sets it up for CAN FD: 1 Mbit/s with custom timing
// (80 MHz, BRP 5, 16 quanta), 4 Mbit/s data phase with its solved timing, terminator on.
inline GUI::Widgets::ChannelConfig makersCanFdChannel()
{
    GUI::Widgets::ChannelConfig c = enabledChannel("CAN", 1);
    c.baudRate = 1000000;
    c.prescaler = 5;
    c.phaseSeg1 = 13;
    c.phaseSeg2 = 2;
    c.sjw = 1;
    c.canFd = true;
    c.dataBaudRate = 4000000;
    c.dataPrescaler = 1;
    c.dataPhaseSeg1 = 14;
    c.dataPhaseSeg2 = 5;
    c.dataSjw = 5;
    c.terminator = true;
    return c;
}

} // namespace TestSupport
