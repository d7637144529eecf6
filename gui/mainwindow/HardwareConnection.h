#pragma once

// What the main window makes of a connect on the Hardware page: the session's device record,
// the project's connection record and the usage counter names. Plain functions over the page's
// records, so that a table test can drive them without a window.

#include "core/hardware/HardwareSession.h"
#include "core/projects/ProjectSectionRecords.h"
#include "gui/widgets/HardwareRecords.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace GUI::MainWindow {

// The device as the session keeps it, under the driver's name: the words the user sees are made
// from it in the language of the moment.
Core::Hardware::ConnectedDevice connectedDeviceFrom(const GUI::Widgets::DeviceInfo& device,
                                                    const QVector<GUI::Widgets::ChannelConfig>& channels);

// "CAN1, CAN2, LIN1": the channel names of a connected device in its order.
QString channelNames(const QVector<Core::Hardware::ChannelRef>& channels);

// Every field the project keeps of a channel; the page's display name and connected flag stay behind.
Core::Models::ProjectChannelConfig projectChannelFrom(const GUI::Widgets::ChannelConfig& channel);

// A saved channel as the Hardware page holds it: no display name, not connected.
GUI::Widgets::ChannelConfig pageChannelFrom(const Core::Models::ProjectChannelConfig& saved);

// The distinct bus kinds among the channels, once each in first-seen order: "lin", "canfd", "can".
QStringList busKindWords(const QVector<GUI::Widgets::ChannelConfig>& channels);

} // namespace GUI::MainWindow
