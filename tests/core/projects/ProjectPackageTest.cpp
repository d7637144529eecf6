/*
 * Tests how ProjectPackage packs a project file and the DBC/LDF databases and scripts it
 * references into one compressed JSON package, and how it unpacks that package into a new folder.
 * The fixture writes its inputs into a temporary folder. Helpers build packages by hand: a
 * qCompress'd JSON object with format, version, manifest and an entries array, each entry holding
 * a path, base64 data, a lower-case SHA-256 and a size. This lets import be fed damaged input.
 * Export tests cover asset naming, merging of identical files, scripts that are left out and
 * failures that leave no output. Import tests check that every refused package or target leaves
 * the file system unchanged, under PackageLimits passed in.
 */
#include "core/projects/Project.h"
#include "core/projects/ProjectPackage.h"

#include "support/QtPrinters.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <string>

using Core::Models::PackageLimits;
using Core::Models::PackageSummary;
using Core::Models::Project;
using Core::Models::ProjectPackage;
using TestSupport::TemporaryFolder;

namespace {

// Import errors the hostile cases expect. kDamagedEntry is for a package that decodes but whose
// entries break a rule. kDamagedPackage is for one whose compressed or JSON layer cannot be read
// as a package.
const QString kDamagedEntry = QStringLiteral("工程包包含无效或已损坏的条目");
const QString kDamagedPackage = QStringLiteral("工程包格式无效或已损坏");

// Lower-case hex, the form entries must carry: the upper-case variant of the same digest is
// refused below.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// One well-formed entry. Size is passed as a double, the number type JSON values hold, and tests
// break single fields of this object afterwards.
QJsonObject entry(const QString& path, const QByteArray& data)
{
    return {{"path", path}, {"data", QString::fromLatin1(data.toBase64())}, {"sha256", sha256(data)},
            {"size", double(data.size())}};
}

// A minimal valid project entry, so that each hostile case fails for its own reason and not for a
// missing project.tws.
QJsonObject projectEntry()
{
    return entry("project.tws", R"({"version": "1.0", "name": "Hostile"})");
}

// Defaults to version 1 and a manifest naming project.tws, so a case overrides only the part it
// tests.
QByteArray packageOf(const QJsonArray& entries, int version = 1,
                     const QJsonObject& manifest = {{"projectFile", "project.tws"}})
{
    const QJsonObject root{
        {"format", "tarvo.tpack"}, {"formatVersion", version}, {"manifest", manifest}, {"entries", entries}};
    // qCompress puts a 4-byte big-endian uncompressed length before the zlib data; the lying bomb
    // below overwrites that header.
    return qCompress(QJsonDocument(root).toJson(QJsonDocument::Compact), 9);
}

class ProjectPackageTest : public ::testing::Test {
protected:
    // Logging is started once for the suite so that LogCapture can read the export warnings.
    static void SetUpTestSuite() { TestSupport::startLogInTemporaryFolder(); }

    // Absolute path inside the temporary folder; nothing is created.
    QString path(const std::string& relative) const { return QString::fromStdString(folder.file(relative)); }

    // Parent folders are created first, so nested relative names work in one call.
    QString write(const std::string& relative, const std::string& content)
    {
        const std::string full = folder.file(relative);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        TestSupport::writeFile(full, content);
        return QString::fromStdString(full);
    }

    // Always the same name, so each case overwrites the previous package; the import target test
    // also uses this file as a target that already exists.
    QString writePackage(const QByteArray& bytes)
    {
        return write("hostile.tpack", bytes.toStdString());
    }

    // A project folder with two copies of one DBC, an LDF, two scripts of the same name from
    // different folders below it (one with a side file) and a seed-key library.
    QString makeProject()
    {
        // The same bytes as the next file, so the three references to the two files become a
        // single asset.
        write("proj/db/body.dbc", "VERSION \"\"\nBU_: N\n");
        write("proj/db/copy of body.DBC", "VERSION \"\"\nBU_: N\n");
        // Spaces and parentheses exercise the sanitizing of asset names.
        write("proj/db/my db (copy).ldf", "LIN_description_file;\n");
        write("proj/scripts/a.py", "print('a')\n");
        // A side file next to a.py, expected to travel with it.
        write("proj/scripts/a.py.meta.json", "{\"entry\": \"main\"}");
        // Differs from scripts/a.py only by case; it is expected back as scripts/A_2.py.
        write("proj/other/A.py", "print('A')\n");
        // The second script is named by an absolute path that still lies inside the project
        // folder, so it travels. The seed-key library is absolute and outside.
        return write("proj/bench.tws", R"({
            "version": "1.0", "name": "Bench",
            "databases": {"dbc": [
                {"path": "db/body.dbc", "channels": ["CAN1"]},
                {"path": "db/body.dbc", "channels": ["CAN2"]},
                {"path": "db/copy of body.DBC", "channels": []},
                {"path": "db/my db (copy).ldf", "channels": ["LIN1"]}]},
            "scripts": {"files": [{"path": "scripts/a.py"}, {"path": ")" +
                                 folder.file("proj/other/A.py") + R"("}]},
            "diagnostics": {"seedKeyDll": "/opt/supplier/keys.so", "useSeedKeyDll": true, "seedKeyOptions": "x"},
            "filters": {"advancedExpr": "id == 0x100"}
        })");
    }

    // Every file below a folder, relative, sorted.
    static QStringList filesBelow(const QString& root)
    {
        QStringList result;
        for (const auto& item : std::filesystem::recursive_directory_iterator(root.toStdString())) {
            if (item.is_regular_file()) {
                // Relative paths let two trees at different places be compared entry by entry.
                result.append(QDir(root).relativeFilePath(QString::fromStdString(item.path().string())));
            }
        }
        result.sort();
        return result;
    }

    TemporaryFolder folder;
    // One instance serves every export and import within a test.
    ProjectPackage package;
};

} // namespace

TEST_F(ProjectPackageTest, ExportThenImportGivesTheSameProjectAndFiles)
{
    const QString projectFile = makeProject();
    PackageSummary exported;
    QString error;
    ASSERT_TRUE(package.exportPackage(projectFile, path("out/bench.tpack"), &exported, &error))
        << error.toStdString();
    EXPECT_EQ(exported.projectName, "Bench");
    EXPECT_EQ(exported.assetCount, 2);  // the two copies of body.dbc are one asset

    QString importedFile;
    PackageSummary imported;
    ASSERT_TRUE(package.importPackage(path("out/bench.tpack"), path("unpacked/here"), &importedFile, &imported, &error))
        << error.toStdString();
    // The unpacked project file is always project.tws, whatever the packed one was called.
    EXPECT_EQ(importedFile, path("unpacked/here/project.tws"));
    EXPECT_EQ(imported.projectName, "Bench");
    EXPECT_EQ(imported.assetCount, 2);
    EXPECT_EQ(imported.totalBytes, exported.totalBytes);

    // Asset name: the first 16 hex digits of the content's SHA-256, an underscore, then the
    // sanitized name of the first reference. Both DBC copies map to this one name.
    const QString body = QStringLiteral("assets/databases/%1_body.dbc").arg(sha256("VERSION \"\"\nBU_: N\n").left(16));
    // "my db (copy).ldf" becomes "my_db__copy_.ldf": each space and parenthesis turns into an
    // underscore.
    const QString ldf = QStringLiteral("assets/databases/%1_my_db__copy_.ldf")
                            .arg(sha256("LIN_description_file;\n").left(16));
    // Scripts from any folder land flat in scripts/.
    QStringList expectedFiles{body, ldf, "project.tws", "scripts/A_2.py", "scripts/a.py", "scripts/a.py.meta.json"};
    expectedFiles.sort();
    EXPECT_EQ(filesBelow(path("unpacked/here")), expectedFiles);
    EXPECT_EQ(TestSupport::readFile(folder.file("unpacked/here/scripts/a.py.meta.json")), "{\"entry\": \"main\"}");
    EXPECT_EQ(TestSupport::readFile(folder.file("unpacked/here/scripts/A_2.py")), "print('A')\n");
    // Sum of the unpacked file sizes: the DBC asset 18, the LDF 22, a.py 11, its meta file 17,
    // A_2.py 11, plus the rewritten project file.
    EXPECT_EQ(imported.totalBytes, 18 + 22 + 11 + 17 + 11 +
                                       int64_t(QFileInfo(importedFile).size()));

    const auto original = Project::loadFromFile(projectFile);
    const auto unpacked = Project::loadFromFile(importedFile);
    ASSERT_TRUE(original && unpacked);
    EXPECT_EQ(unpacked->name(), original->name());
    EXPECT_EQ(unpacked->filters(), original->filters());
    // Each database reference is rewritten to its asset path, keeping its own channel list and its
    // place in the list.
    EXPECT_EQ(unpacked->databases(), (QVector<Core::Models::DatabaseRef>{
                                         {body, {"CAN1"}}, {body, {"CAN2"}}, {body, {}}, {ldf, {"LIN1"}}}));
    EXPECT_EQ(unpacked->scripts(), QStringList({"scripts/a.py", "scripts/A_2.py"}));
    // The seed-key library stays on the computer that packed the project.
    EXPECT_TRUE(unpacked->diagnostics().seedKeyDll.isEmpty());
    EXPECT_FALSE(unpacked->diagnostics().useSeedKeyDll);
    // Searches the raw text, so the library path is gone from the file and not only from the
    // parsed field.
    EXPECT_EQ(TestSupport::readFile(importedFile.toStdString()).find("keys.so"), std::string::npos);

    // Packing the unpacked project again keeps the asset names: no second prefix.
    ASSERT_TRUE(package.exportPackage(importedFile, path("again.tpack"), nullptr, &error)) << error.toStdString();
    ASSERT_TRUE(package.importPackage(path("again.tpack"), path("again"), nullptr, nullptr, &error));
    EXPECT_EQ(filesBelow(path("again")), filesBelow(path("unpacked/here")));
}

// Only scripts inside the project's folder travel: one named by an absolute path elsewhere, one
// reached through "..", a link that leads out and a device are left out of the package and of the
// packed list, with a warning that names them; the project's own scripts still go.
TEST_F(ProjectPackageTest, ScriptsOutsideTheProjectFolderStayHome)
{
    write("home/.ssh/id_rsa", "PRIVATE KEY\n");
    write("home/notes.py", "secret = 1\n");
    write("p/run.py", "print('run')\n");
    // A link inside the project folder whose target lies outside it.
    std::filesystem::create_symlink(folder.file("home/.ssh/id_rsa"), folder.file("p/key.py"));
    const QString projectFile = write("p/p.tws", R"({"name": "P", "scripts": {"files": [
        {"path": ")" + folder.file("home/.ssh/id_rsa") + R"("}, {"path": "../home/notes.py"},
        {"path": "run.py"}, {"path": "key.py"}, {"path": "/dev/zero"}]}})");

    TestSupport::LogCapture log;
    QByteArray bytes;
    PackageSummary summary;
    QString error;
    ASSERT_TRUE(package.exportToBytes(projectFile, &bytes, &summary, &error)) << error.toStdString();
    // The caller hears of them too, in the project's order, so it can tell the user.
    EXPECT_EQ(summary.leftOutScripts, QStringList({path("home/.ssh/id_rsa"), path("home/notes.py"), path("p/key.py"),
                                                   "/dev/zero"}));
    const QByteArray json = qUncompress(bytes);
    // Entry data is stored as base64, so the search is for the base64 form of each secret.
    EXPECT_FALSE(json.contains(QByteArray("PRIVATE KEY\n").toBase64()));
    EXPECT_FALSE(json.contains(QByteArray("secret = 1\n").toBase64()));
    QStringList paths;
    for (const QJsonValue& entry : QJsonDocument::fromJson(json).object().value("entries").toArray())
        paths << entry.toObject().value("path").toString();
    // Only run.py travels, listed before project.tws.
    EXPECT_EQ(paths, QStringList({"scripts/run.py", "project.tws"}));

    const std::vector<std::string> warnings = log.texts();
    const auto warning = std::find_if(warnings.begin(), warnings.end(), [](const std::string& text) {
        // The warning is found by its wording. It must name every left-out path and not the kept
        // script.
        return text.find("scripts outside the project folder") != std::string::npos;
    });
    ASSERT_NE(warning, warnings.end());
    for (const std::string& named : {folder.file("home/.ssh/id_rsa"), folder.file("home/notes.py"),
                                     folder.file("p/key.py"), std::string("/dev/zero")})
        EXPECT_NE(warning->find(named), std::string::npos) << named;
    EXPECT_EQ(warning->find("run.py"), std::string::npos);

    ASSERT_TRUE(package.exportPackage(projectFile, path("p.tpack"), nullptr, &error)) << error.toStdString();
    QString unpackedFile;
    ASSERT_TRUE(package.importPackage(path("p.tpack"), path("p-unpacked"), &unpackedFile, nullptr, &error));
    const auto unpacked = Project::loadFromFile(unpackedFile);
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(unpacked->scripts(), QStringList({"scripts/run.py"}));
}

TEST_F(ProjectPackageTest, BytesMatchThePackageFile)
{
    const QString projectFile = makeProject();
    ASSERT_TRUE(package.exportPackage(projectFile, path("file.tpack")));
    QByteArray bytes;
    PackageSummary summary;
    ASSERT_TRUE(package.exportToBytes(projectFile, &bytes, &summary));
    // Writing to a file and exporting to memory produce the same bytes for the same project.
    EXPECT_EQ(bytes.toStdString(), TestSupport::readFile(folder.file("file.tpack")));
    EXPECT_EQ(summary.assetCount, 2);
}

TEST_F(ProjectPackageTest, ProjectsWithoutListsAndNamedByTheirFile)
{
    // The name is a number, not a string, so the summary falls back to the file name without its
    // last suffix: "My.Project.tws" gives "My.Project".
    const QString projectFile = write("plain/My.Project.tws", R"({"version": "1.0", "name": 7})");
    PackageSummary summary;
    ASSERT_TRUE(package.exportPackage(projectFile, path("plain.tpack"), &summary));
    EXPECT_EQ(summary.projectName, "My.Project");
    ASSERT_TRUE(package.importPackage(path("plain.tpack"), path("plain_out"), nullptr, nullptr));
    const QJsonObject json = QJsonDocument::fromJson(
                                 QByteArray::fromStdString(TestSupport::readFile(folder.file("plain_out/project.tws"))))
                                 .object();
    // With no scripts, no scripts key is written, while databases still gets an empty dbc list.
    EXPECT_FALSE(json.contains("scripts"));
    EXPECT_EQ(json.value("databases").toObject(), (QJsonObject{{"dbc", QJsonArray()}}));
}

TEST_F(ProjectPackageTest, ExportFailures)
{
    write("e/db.arxml", "<x/>");
    write("e/ok.dbc", "VERSION \"\"\n");
    // A folder and a named pipe carry script names; neither is a regular file, so both count as
    // missing.
    std::filesystem::create_directories(folder.file("e/folder.py"));
    ASSERT_EQ(::mkfifo(folder.file("e/pipe.py").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string projectJson;  // empty: no project file
        QString message;
    } cases[] = {
        {"missing project file", "", QStringLiteral("无法读取工程文件: %1").arg(path("e/p.tws"))},
        {"not an object", "[1]", QStringLiteral("工程文件不是有效 JSON: %1").arg(path("e/p.tws"))},
        {"database missing", R"({"databases": {"dbc": [{"path": "nope.dbc"}]}})",
         QStringLiteral("工程引用的数据库文件不存在: nope.dbc")},
        {"database without a path", R"({"databases": {"dbc": [{}]}})", QStringLiteral("工程引用的数据库文件不存在: ")},
        {"other database format", R"({"databases": {"dbc": [{"path": "db.arxml"}]}})",
         QStringLiteral("仅支持打包 DBC/LDF 数据库: %1").arg(path("e/db.arxml"))},
        {"script missing", R"({"scripts": {"files": [{"path": "gone.py"}]}})",
         QStringLiteral("工程引用的脚本文件不存在: gone.py")},
        {"script is a folder", R"({"scripts": {"files": [{"path": "folder.py"}]}})",
         QStringLiteral("工程引用的脚本文件不存在: folder.py")},
        {"script is a pipe", R"({"scripts": {"files": [{"path": "pipe.py"}]}})",
         QStringLiteral("工程引用的脚本文件不存在: pipe.py")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own project file; the first case needs none at all.
        std::filesystem::remove(folder.file("e/p.tws"));
        if (!c.projectJson.empty()) {
            write("e/p.tws", c.projectJson);
        }
        QString error;
        EXPECT_FALSE(package.exportPackage(path("e/p.tws"), path("e/out.tpack"), nullptr, &error));
        EXPECT_EQ(error, c.message);
        // A failed export leaves no package file behind.
        EXPECT_FALSE(QFileInfo::exists(path("e/out.tpack")));
        QByteArray bytes = "untouched";
        EXPECT_FALSE(package.exportToBytes(path("e/p.tws"), &bytes, nullptr, &error));
        EXPECT_EQ(error, c.message);
        // A failed exportToBytes leaves the caller's buffer as it was.
        EXPECT_EQ(bytes, "untouched");
    }
    QString error;
    // An empty project path is refused before anything is read.
    EXPECT_FALSE(package.exportPackage("", path("x.tpack"), nullptr, &error));
    EXPECT_EQ(error, "工程路径和包路径不能为空");
}

TEST_F(ProjectPackageTest, FileNames)
{
    // Any character other than letters, digits, '-', '_' and '.' becomes one underscore, even "°".
    // An empty name becomes "database". In "../x" only the slash changes.
    const struct {
        const char* name;
        const char* sanitized;
    } names[] = {{"my db (copy).dbc", "my_db__copy_.dbc"}, {"", "database"}, {"a-b_c.1.ldf", "a-b_c.1.ldf"},
                 {"../x", ".._x"}, {"Motor°.dbc", "Motor_.dbc"}};
    for (const auto& c : names) {
        EXPECT_EQ(ProjectPackage::sanitizeFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.sanitized));
    }

    // Accepted only when non-empty, with forward slashes, no leading slash or drive, no empty, "."
    // or ".." segment and no trailing slash.
    const struct {
        const char* path;
        bool safe;
    } paths[] = {{"project.tws", true}, {"assets/databases/x.dbc", true}, {"", false}, {"../x", false},
                 {"..", false},         {"/x", false},                    {"C:/x", false}, {"a\\b", false},
                 {"a//b", false},       {"./a", false},                   {"a/../b", false}, {"a/", false}};
    for (const auto& c : paths) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ProjectPackage::isSafeRelativePath(c.path), c.safe);
    }
}

TEST_F(ProjectPackageTest, HostilePackagesAreRefusedAndWriteNothing)
{
    QJsonObject upperDigest = entry("a.txt", "abc");
    upperDigest.insert("sha256", sha256("abc").toUpper());
    QJsonObject wrongSize = entry("a.txt", "abc");
    wrongSize.insert("size", 4);
    QJsonObject noSize = entry("a.txt", "abc");
    noSize.remove("size");
    QJsonObject flipped = entry("a.txt", "abc");
    flipped.insert("data", QString::fromLatin1(QByteArray("abd").toBase64()));
    // 2048 bytes, above the 1024-byte entry limit set below.
    QJsonObject oversized = entry("big.bin", QByteArray(2048, 'x'));

    QByteArray flippedFile = packageOf({entry("a.txt", "some text to compress"), projectEntry()});
    // XOR with 0x40 flips one bit in the middle of the compressed stream, so decompression or its
    // check fails.
    flippedFile[flippedFile.size() / 2] = char(flippedFile[flippedFile.size() / 2] ^ 0x40);

    // Far more text than the limit, compressed to a few kilobytes; once with its true length and
    // once with a small declared length.
    const QByteArray bomb = packageOf({entry("zeros.bin", QByteArray(4 * 1024 * 1024, '\0')), projectEntry()});
    QByteArray lyingBomb = bomb;
    // Overwrites the length header to declare 100 bytes, big-endian, while the data still inflates
    // to over 4 MiB.
    lyingBomb[0] = 0;
    lyingBomb[1] = 0;
    lyingBomb[2] = 0;
    lyingBomb[3] = 100;

    // 20 entries plus the project make 21, above the limit of 16.
    QJsonArray tooMany;
    for (int i = 0; i < 20; ++i) {
        tooMany.append(entry(QStringLiteral("f%1").arg(i), "x"));
    }
    tooMany.append(projectEntry());

    // Small limits keep the test data small while still tripping each check.
    PackageLimits limits;
    limits.maxInflatedBytes = 1024 * 1024;
    limits.maxEntryBytes = 1024;
    limits.maxEntries = 16;

    const struct {
        const char* name;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"absolute path", packageOf({entry("/tmp/x", "x"), projectEntry()}), kDamagedEntry},
        {"parent folder", packageOf({entry("../x", "x"), projectEntry()}), kDamagedEntry},
        {"parent inside", packageOf({entry("a/../../x", "x"), projectEntry()}), kDamagedEntry},
        {"drive letter", packageOf({entry("C:/x", "x"), projectEntry()}), kDamagedEntry},
        {"backslash", packageOf({entry("a\\b", "x"), projectEntry()}), kDamagedEntry},
        {"doubled slash", packageOf({entry("a//b", "x"), projectEntry()}), kDamagedEntry},
        {"dot segment", packageOf({entry("./a", "x"), projectEntry()}), kDamagedEntry},
        {"duplicate path", packageOf({entry("a.txt", "x"), entry("a.txt", "y"), projectEntry()}), kDamagedEntry},
        {"upper-case digest", packageOf({upperDigest, projectEntry()}), kDamagedEntry},
        {"wrong size", packageOf({wrongSize, projectEntry()}), kDamagedEntry},
        {"no size", packageOf({noSize, projectEntry()}), kDamagedEntry},
        {"flipped data byte", packageOf({flipped, projectEntry()}), kDamagedEntry},
        {"oversized entry", packageOf({oversized, projectEntry()}), kDamagedEntry},
        {"too many entries", packageOf(tooMany), kDamagedEntry},
        {"flipped package byte", flippedFile, kDamagedPackage},
        {"decompression bomb", bomb, kDamagedPackage},
        {"bomb with a small declared length", lyingBomb, kDamagedPackage},
        {"truncated", bomb.left(bomb.size() / 2), kDamagedPackage},
        {"not compressed", QByteArray("{\"format\": \"tarvo.tpack\"}"), kDamagedPackage},
        {"compressed array", qCompress("[1, 2]"), kDamagedPackage},
        {"empty file", QByteArray(), kDamagedPackage},
        {"version 2", packageOf({entry("../x", "x")}, 2), QStringLiteral("不支持的工程包版本")},
        {"other format", qCompress(R"({"format": "zip", "formatVersion": 1})"), QStringLiteral("不支持的工程包版本")},
        {"no project file", packageOf({entry("a.txt", "x")}), QStringLiteral("工程包缺少 project.tws")},
        {"manifest without the project file", packageOf({projectEntry()}, 1, QJsonObject()),
         QStringLiteral("工程包清单不完整")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString packagePath = writePackage(c.bytes);
        // The whole temporary folder is compared before and after, so nothing may appear anywhere,
        // not only at the target.
        const QStringList before = filesBelow(QString::fromStdString(folder.path()));
        QString error;
        QString projectFile = "untouched";
        EXPECT_FALSE(package.importPackage(packagePath, path("target"), &projectFile, nullptr, &error, limits));
        EXPECT_EQ(error, c.message);
        // A failed import leaves the caller's output path untouched.
        EXPECT_EQ(projectFile, "untouched");
        EXPECT_FALSE(QFileInfo::exists(path("target")));
        EXPECT_EQ(filesBelow(QString::fromStdString(folder.path())), before);
    }

    // The same well-formed package passes the same limits.
    QString error;
    // Also shows that a nested entry path creates its folder.
    ASSERT_TRUE(package.importPackage(writePackage(packageOf({entry("a/b.txt", "x"), projectEntry()})),
                                      path("target"), nullptr, nullptr, &error, limits))
        << error.toStdString();
    EXPECT_EQ(TestSupport::readFile(folder.file("target/a/b.txt")), "x");
}

TEST_F(ProjectPackageTest, ImportTargetsAndWriteFailures)
{
    const QString good = writePackage(packageOf({projectEntry()}));
    std::filesystem::create_directories(folder.file("existing"));
    const struct {
        QString packagePath;
        QString target;
        QString message;
    } cases[] = {
        {"", path("t"), "包路径和导入目录不能为空"},
        {good, "", "包路径和导入目录不能为空"},
        {good, path("existing"), QStringLiteral("导入目录必须不存在，避免覆盖已有工程: %1").arg(path("existing"))},
        {good, path("hostile.tpack"), QStringLiteral("导入目录必须不存在，避免覆盖已有工程: %1").arg(good)},
        {path("missing.tpack"), path("t"), QStringLiteral("无法读取工程包: %1").arg(path("missing.tpack"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        QString error;
        EXPECT_FALSE(package.importPackage(c.packagePath, c.target, nullptr, nullptr, &error));
        EXPECT_EQ(error, c.message);
    }
    // The existing folder was left empty by the refused import.
    EXPECT_TRUE(filesBelow(path("existing")).isEmpty());

    // The third file cannot be written (a file stands where its folder should be): nothing stays.
    const QString blocked = writePackage(packageOf({entry("a", "1"), entry("b", "2"), entry("a/c", "3"), projectEntry()}));
    QString error;
    EXPECT_FALSE(package.importPackage(blocked, path("t"), nullptr, nullptr, &error));
    EXPECT_EQ(error, QStringLiteral("无法创建目录: %1").arg(path("t/a")));
    // The files already written for "a" and "b" are removed together with the whole target.
    EXPECT_FALSE(QFileInfo::exists(path("t")));
}
