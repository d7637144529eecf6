#pragma once

// Asks every registered driver kind for its devices and turns each into a Hardware page record
// with default channels. No widget: the page calls it on refresh and tests call it directly.

#include "gui/widgets/HardwareRecords.h"

#include <QMap>
#include <QString>
#include <QVector>

class HardwareFactory;

namespace GUI::Widgets {

// Vendor key -> that vendor's devices in the drivers' order.
using DevicesByVendor = QMap<QString, QVector<DeviceInfo>>;

// Fills `devices` vendor by vendor (the maker's interface, PEAK CAN, PEAK LIN, simulated LIN,
// simulated CAN). A vendor whose driver throws is logged and skipped; the others still run.
// Runs synchronously: each driver probes its hardware on the caller's thread.
void enumerateDevices(HardwareFactory& factory, DevicesByVendor& devices);

// The record's default channel of a bus ("CAN" or "LIN") with its one-based number.
ChannelConfig defaultChannel(const QString& busType, int number, const QString& nameFormat);

} // namespace GUI::Widgets
