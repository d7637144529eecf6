/*
 * Validates firmware package files by their header and trailer, reads the version they carry, and
 * picks the newest valid package in a folder. Fields are little-endian at fixed offsets;
 * parseFirmwarePackage checks each bound before reading, and findNewestFirmwarePackage feeds it
 * every file whole and ranks results with compareFirmwareVersions.
 */
#include "core/diagnostics/FirmwarePackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>

namespace Core::Diagnostics {
namespace {

constexpr uint32_t kMagic = 0x96F3B83D;
constexpr uint16_t kTrailerTag = 0x6907;
constexpr int kMinimumHeader = 32;

// No bounds check: bytes 0x34 0x12 at `at` give 0x1234, so the caller must ensure at + 1 lies
// inside the array.
uint32_t le16(const QByteArray& bytes, qint64 at)
{
    return uint32_t(uint8_t(bytes[int(at)])) | uint32_t(uint8_t(bytes[int(at + 1)])) << 8;
}

uint32_t le32(const QByteArray& bytes, qint64 at)
{
    return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

} // namespace

QString FirmwareVersion::toString() const
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

int compareFirmwareVersions(const FirmwareVersion& a, const FirmwareVersion& b)
{
    // Component by component, so 1.4.12 against 1.5.0 returns 4 - 5 = -1 without looking at the
    // patch.
    if (a.major != b.major)
        return a.major - b.major;
    if (a.minor != b.minor)
        return a.minor - b.minor;
    return a.patch - b.patch;
}

FirmwarePackageInfo parseFirmwarePackage(const QByteArray& bytes)
{
    FirmwarePackageInfo info;
    const qint64 size = bytes.size();
    // At least 32 bytes makes every fixed field read below, up to offset 23, safe to read.
    if (size < kMinimumHeader || le32(bytes, 0) != kMagic)
        return info;
    const uint32_t headerLength = le16(bytes, 8);
    if (headerLength < uint32_t(kMinimumHeader))
        return info;
    // 64-bit sums: the three lengths together stay far below any overflow.
    const qint64 trailer = qint64(headerLength) + le16(bytes, 10) + qint64(le32(bytes, 12));
    if (trailer + 4 > size || le16(bytes, trailer) != kTrailerTag)
        return info;
    if (trailer + qint64(le16(bytes, trailer + 2)) > size)
        return info;
    info.valid = true;
    info.version = FirmwareVersion{uint8_t(bytes[20]), uint8_t(bytes[21]), int(le16(bytes, 22))};
    return info;
}

bool findNewestFirmwarePackage(const QString& folder, QString* path, FirmwareVersion* version)
{
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.bin")}, QDir::Files, QDir::NoSort);
    bool found = false;
    FirmwareVersion best;
    QString bestPath;
    for (const QFileInfo& file : files) {
        QFile package(file.absoluteFilePath());
        if (!package.open(QIODevice::ReadOnly))
            continue;
        const FirmwarePackageInfo info = parseFirmwarePackage(package.readAll());
        // Only a strictly newer version replaces the best so far, so on a tie the file listed
        // first in unsorted directory order is kept.
        if (!info.valid || (found && compareFirmwareVersions(info.version, best) <= 0))
            continue;
        found = true;
        best = info.version;
        bestPath = file.absoluteFilePath();
    }
    if (found) {
        if (path)
            *path = bestPath;
        if (version)
            *version = best;
    }
    return found;
}

} // namespace Core::Diagnostics
