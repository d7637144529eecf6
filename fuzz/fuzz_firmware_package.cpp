// Firmware packages of the maker's interface as users pick them: any bytes are a valid package
// exactly when the header, the trailer's place, tag and length say so (checked here again from
// the file layout, in 64-bit arithmetic), a valid one carries the version of its header and an
// invalid one 0.0.0, the folder search offers only a valid package, and the update path turns an
// invalid one away before it asks the device library for anything.

#include "core/diagnostics/FirmwarePackage.h"
#include "core/diagnostics/NvbFirmwareUpdate.h"
#include "fuzz/FuzzSupport.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

uint64_t le(const uint8_t* data, uint64_t at, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | data[at + uint64_t(i)];
    return value;
}

bool expectedValid(const uint8_t* data, uint64_t size)
{
    if (size < 32 || le(data, 0, 4) != 0x96F3B83Du)
        return false;
    const uint64_t header = le(data, 8, 2);
    if (header < 32)
        return false;
    const uint64_t trailer = header + le(data, 10, 2) + le(data, 12, 4);
    if (trailer + 4 > size || le(data, trailer, 2) != 0x6907u)
        return false;
    return trailer + le(data, trailer + 2, 2) <= size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The exact bytes in a block of their own, so a read past the end leaves it.
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const Core::Diagnostics::FirmwarePackageInfo info = Core::Diagnostics::parseFirmwarePackage(bytes);
    const bool valid = expectedValid(data, size);
    if (info.valid != valid)
        Fuzz::fail(valid ? "a valid package refused" : "an invalid package accepted");
    const Core::Diagnostics::FirmwareVersion zero;
    const Core::Diagnostics::FirmwareVersion version =
        valid ? Core::Diagnostics::FirmwareVersion{data[20], data[21], int(le(data, 22, 2))} : zero;
    if (Core::Diagnostics::compareFirmwareVersions(info.version, version) != 0)
        Fuzz::fail("a version that is not the header's");
    if (info.version.toString() != version.toString())
        Fuzz::fail("a version text that is not the header's version");

    // The same bytes as the only file in a firmware folder.
    static const std::string folder = [] {
        const std::string made = Fuzz::scratchDir() + "/firmware";
        if (!QDir().mkpath(QString::fromStdString(made)))
            Fuzz::fail("cannot make the scratch folder");
        return made;
    }();
    FILE* out = std::fopen((folder + "/package.bin").c_str(), "wb");
    if (!out)
        Fuzz::fail("cannot write the scratch file");
    if (size > 0 && std::fwrite(data, 1, size, out) != size)
        Fuzz::fail("cannot write the scratch file");
    std::fclose(out);
    QString found;
    Core::Diagnostics::FirmwareVersion foundVersion;
    const bool offered =
        Core::Diagnostics::findNewestFirmwarePackage(QString::fromStdString(folder), &found, &foundVersion);
    if (offered != valid)
        Fuzz::fail(valid ? "a valid package not offered" : "an invalid package offered");
    if (offered && Core::Diagnostics::compareFirmwareVersions(foundVersion, version) != 0)
        Fuzz::fail("the offered package's version is not its header's");

    // Without a device library every question to it answers "no device"; an invalid package must
    // be turned away before the first one.
    static Core::Diagnostics::NvbFirmwareUpdater updater("/nonexistent/libtarvo_device_lib.so");
    const int code = updater.update(bytes, {});
    namespace Result = Core::Diagnostics::FirmwareResult;
    if (code != (valid ? Result::NoDevice : Result::InvalidPackage))
        Fuzz::fail("an update that does not check the package first");
    return 0;
}
