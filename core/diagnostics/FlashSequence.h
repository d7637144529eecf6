#pragma once

// The settings of the ECU programming procedure, stored as the JSON object "sequence" in the
// project's flash section.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>

namespace Core::Diagnostics {

// A user-defined request sent at one point of the procedure.
struct FlashCustomStep {
    enum Stage { BeforeProgramming = 0, AfterSecurity = 1, AfterDownload = 2, End = 3 };

    int stage = AfterSecurity;
    QString request; // hex bytes as typed; parsed when the step runs
    bool functional = false;
    bool ignoreNegative = false;

    bool operator==(const FlashCustomStep& other) const;
};

struct FlashSequence {
    bool extendedSession = true;
    bool preCheck = false;
    uint16_t preCheckRid = 0x0203;
    bool disableDtc = true;
    bool disableComm = true;
    bool security = true;
    uint8_t securityLevel = 0x01;
    bool erase = true;
    uint16_t eraseRid = 0xFF00;
    uint8_t addressBytes = 4; // 1 to 4
    uint8_t lengthBytes = 4;  // 1 to 4
    uint8_t dataFormat = 0x00;
    uint16_t maxBlockLength = 0; // 0: the length the ECU reports
    uint8_t blockRetries = 2;
    bool check = true;
    uint16_t checkRid = 0xFF01;
    bool checkCrc = true;
    bool reset = true;
    bool restoreComm = true;
    QList<FlashCustomStep> customSteps;

    // Missing keys and values of the wrong type keep their defaults; numbers keep only the
    // field's low bits, and the address and length sizes are clamped to 1..4.
    static FlashSequence fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const FlashSequence& other) const;
};

// The JSON text of a stage: "beforeProgramming", "afterSecurity", "afterDownload" or "end".
QString flashStageKey(int stage);
// The stage of a JSON text; every unknown text is "afterSecurity".
int flashStageFromKey(const QString& key);

} // namespace Core::Diagnostics
