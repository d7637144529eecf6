#pragma once

#include <QString>
#include <QVector>

#include <cstdint>

namespace Core::Models {

// UDS addressing and ISO-TP transport settings of one ECU.
struct EcuPreset {
    QString name;
    int32_t channel = 1;
    uint32_t requestId = 0x7E0;
    uint32_t responseId = 0x7E8;
    uint32_t functionalId = 0x7DF;
    bool extendedId = false;
    int32_t p2TimeoutMs = 1000;
    bool txPadding = true;
    uint8_t padByte = 0xCC;
    uint8_t fcBlockSize = 8;
    uint8_t fcStMin = 0;
    uint16_t nBsMs = 1000;
    uint16_t nCrMs = 1000;

    bool operator==(const EcuPreset& other) const;
    bool operator!=(const EcuPreset& other) const { return !(*this == other); }
};

// A data identifier the user named.
struct DidPreset {
    uint16_t did = 0;
    QString name;

    bool operator==(const DidPreset& other) const { return did == other.did && name == other.name; }
    bool operator!=(const DidPreset& other) const { return !(*this == other); }
};

// The diagnostics page's settings. The ECU the page currently talks to is the preset this record
// derives from, so its addressing fields are read as `config.requestId` and the whole of it can
// be handed on as an EcuPreset.
struct DiagnosticsConfig : EcuPreset {
    QVector<EcuPreset> presets;
    QVector<DidPreset> didPresets;
    int32_t testerPresentMs = 2000;
    bool useSeedKeyDll = false;
    QString seedKeyDll;  // path of the ECU supplier's seed-key library
    QString seedKeyOptions;

    const EcuPreset& current() const { return *this; }
    EcuPreset& current() { return *this; }

    bool operator==(const DiagnosticsConfig& other) const;
    bool operator!=(const DiagnosticsConfig& other) const { return !(*this == other); }
};

} // namespace Core::Models
