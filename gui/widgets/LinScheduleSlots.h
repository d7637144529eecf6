#pragma once

#include "drivers/interface/HardwareTypes.h"

#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>
#include <vector>

namespace Core::Services {
class LdfDatabase;
}

namespace GUI::Widgets {

// The response lookup the Transmit page hands the LIN schedule page: the data of the list row
// that publishes (zero-based channel, identifier), true when there is one.
using LinDataProvider = std::function<bool(int channelIndex, uint8_t id, std::vector<uint8_t>* out)>;

// One slot of a schedule table: what the device runs, and what the page shows and publishes.
struct LinScheduleSlot {
    QString name;
    Drivers::LinScheduleEntry entry;     // handed to the device as it is
    std::vector<uint8_t> data;           // response of a master-published frame from the LDF
    std::vector<uint8_t> publishedData;  // bytes last handed to the device
};

struct LinScheduleBuild {
    QVector<LinScheduleSlot> slotList;
    int skippedNotFound = 0;
    int skippedUnsupported = 0;
};

// The slots of one schedule table of an LDF. `dynamicAllowed`: the device runs event-triggered
// and sporadic slots; without it they are counted in skippedUnsupported instead.
LinScheduleBuild buildLinScheduleSlots(const Core::Services::LdfDatabase& ldf, const QString& tableName,
                                       bool dynamicAllowed);

} // namespace GUI::Widgets
