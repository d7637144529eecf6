#pragma once

// Firmware packages of the maker's interface (MZR-NVB) and firmware versions. The program reads
// only the header, the version and the trailer of a package; the device library transfers it whole.

#include <QByteArray>
#include <QString>

namespace Core::Diagnostics {

struct FirmwareVersion {
    int major = 0;
    int minor = 0;
    int patch = 0; // one byte from the device, 16 bits in a package

    // "1.4.12"
    QString toString() const;
};

// Negative, 0 or positive as a is older than, equal to or newer than b.
int compareFirmwareVersions(const FirmwareVersion& a, const FirmwareVersion& b);

struct FirmwarePackageInfo {
    bool valid = false;
    FirmwareVersion version; // 0.0.0 when not valid
};

// Checks the magic, the header length, and the trailer's position, tag and length.
FirmwarePackageInfo parseFirmwarePackage(const QByteArray& bytes);

// The valid package with the highest version among the folder's "*.bin" files (the first one
// listed wins a tie): its absolute path and version (either pointer may be null), or false when
// there is none.
bool findNewestFirmwarePackage(const QString& folder, QString* path, FirmwareVersion* version);

} // namespace Core::Diagnostics
