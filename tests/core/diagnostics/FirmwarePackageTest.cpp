/*
 * Checks the firmware package reader: parseFirmwarePackage accepts or rejects bytes by their
 * header and trailer and reports the version, compareFirmwareVersions orders versions, and
 * findNewestFirmwarePackage picks the newest valid "*.bin" file of a folder. Test packages come
 * from TestSupport::firmwarePackage; the validity cases start from one and change single fields
 * with the little-endian writers putLe16 and putLe32.
 */
#include "core/diagnostics/FirmwarePackage.h"
#include "support/FirmwarePackages.h"
#include "support/TemporaryFolder.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using Core::Diagnostics::compareFirmwareVersions;
using Core::Diagnostics::FirmwareVersion;
using Core::Diagnostics::parseFirmwarePackage;

namespace {

using TestSupport::putLe16;
using TestSupport::putLe32;

// Version 2.7.300.
QByteArray package()
{
    return TestSupport::firmwarePackage(2, 7, 300);
}

TEST(FirmwarePackage, ValidityFollowsHeaderAndTrailer)
{
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> change;
        bool valid;
    };
    // Offsets as the cases use them: header length at byte 8, the second section's offset at 12,
    // trailer tag at 56 and trailer length at 58. A trailer length of 8 reaching the end passes, 9
    // runs past and fails; bytes after the trailer are allowed.
    const Case cases[] = {
        {"intact", [](QByteArray&) {}, true},
        {"extra bytes after the trailer", [](QByteArray& b) { b.append(100, 'x'); }, true},
        {"31 bytes", [](QByteArray& b) { b = package().left(31); }, false},
        {"wrong magic", [](QByteArray& b) { b[3] = 0x69; }, false},
        {"header length 16", [](QByteArray& b) { putLe16(b, 8, 16); }, false},
        {"header length 32 moves the trailer", [](QByteArray& b) { putLe16(b, 8, 32); }, false},
        {"trailer tag 0x0769", [](QByteArray& b) { putLe16(b, 56, 0x0769); }, false},
        {"trailer length past the end", [](QByteArray& b) { putLe16(b, 58, 9); }, false},
        {"trailer length to the end", [](QByteArray& b) { putLe16(b, 58, 8); }, true},
        {"trailer head cut off", [](QByteArray& b) { b.chop(5); }, false},
        {"second section far past the end", [](QByteArray& b) { putLe32(b, 12, 0xFFFFFFFF); }, false},
        {"empty", [](QByteArray& b) { b.clear(); }, false},
    };
    for (const Case& c : cases) {
        QByteArray bytes = package();
        c.change(bytes);
        const auto info = parseFirmwarePackage(bytes);
        EXPECT_EQ(info.valid, c.valid) << c.name;
        // A rejected package reports version 0.0.0, never a partly parsed one.
        EXPECT_EQ(info.version.toString(), c.valid ? "2.7.300" : "0.0.0") << c.name;
    }
}

TEST(FirmwarePackage, VersionsCompareByMajorMinorPatch)
{
    struct Case {
        FirmwareVersion a;
        FirmwareVersion b;
        int sign;
    };
    // Each part compares as a number: minor 10 beats 9, and patch 300 beats 255.
    const Case cases[] = {
        {{1, 4, 300}, {1, 4, 255}, 1}, {{1, 10, 0}, {1, 9, 255}, 1}, {{2, 0, 0}, {1, 99, 99}, 1},
        {{1, 4, 12}, {1, 4, 12}, 0},   {{0, 9, 9}, {1, 0, 0}, -1},   {{1, 4, 1}, {1, 4, 2}, -1},
    };
    for (const Case& c : cases) {
        const int result = compareFirmwareVersions(c.a, c.b);
        // Only the sign is compared, so any positive or negative magnitude passes.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a.toString().toStdString() << " vs "
                                                       << c.b.toString().toStdString();
    }
    // Parts print in decimal with no padding.
    EXPECT_EQ((FirmwareVersion{1, 10, 0}.toString()), "1.10.0");
}

} // namespace

namespace {

// The newest valid package of a folder: versions compare as numbers (1.10.0 above 1.4.2), files
// that are no package or not "*.bin" are passed over, and an empty folder finds nothing.
TEST(FirmwarePackage, NewestValidPackageOfAFolderIsFound)
{
    struct File {
        const char* name;
        QByteArray bytes;
    };
    const struct {
        const char* name;
        std::vector<File> files;
        bool found;
        const char* version;
        const char* file;
    } cases[] = {
        {"empty folder", {}, false, "", ""},
        {"numeric order",
         {{"a.bin", TestSupport::firmwarePackage(1, 4, 2)}, {"b.bin", TestSupport::firmwarePackage(1, 10, 0)}},
         true, "1.10.0", "b.bin"},
        {"broken and foreign files",
         {{"broken.bin", QByteArray(64, 'x')},
          {"newer.txt", TestSupport::firmwarePackage(9, 0, 0)},
          {"ok.bin", TestSupport::firmwarePackage(1, 3, 0)}},
         true, "1.3.0", "ok.bin"},
        {"only broken", {{"broken.bin", QByteArray(64, 'x')}}, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TemporaryFolder folder;
        // Each case writes its files into a fresh temporary folder.
        for (const File& file : c.files) {
            QFile out(QString::fromStdString(folder.file(file.name)));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(file.bytes);
        }
        QString path;
        FirmwareVersion version;
        // path and version are only checked when a package is found.
        EXPECT_EQ(Core::Diagnostics::findNewestFirmwarePackage(QString::fromStdString(folder.path()), &path, &version),
                  c.found);
        if (c.found) {
            EXPECT_EQ(version.toString().toStdString(), c.version);
            EXPECT_EQ(QFileInfo(path).fileName().toStdString(), c.file);
            // The path is expected to be absolute, not just a name inside the folder.
            EXPECT_TRUE(QFileInfo(path).isAbsolute());
        }
    }
}

} // namespace
