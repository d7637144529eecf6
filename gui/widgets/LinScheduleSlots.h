#pragma once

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

// One slot of a schedule table as the device runs it.
struct LinScheduleSlot {
    QString name;
    uint8_t id = 0;
    bool masterPublishes = false;
    bool classicChecksum = false;
    uint8_t length = 0;
    uint32_t slotTimeUs = 10000;
    bool eventTriggered = false;
    bool collisionResolving = false;
    bool sporadic = false;
    uint8_t sporadicGroupSize = 0;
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
