/*
 * Checks, copies and loads a supplier's seed-key shared library, then calls its key entry points.
 * loadCopy reads the file once and writes those bytes to a private temporary folder. It inspects
 * the copy's PE or ELF header, asks SeedKeyLibraryTrust about the SHA-256 of the same bytes, and
 * only then loads the copy with QLibrary and resolves GenerateKeyEx and GenerateKeyExOpt.
 * computeKey later calls whichever resolved pointer fits the request. unload drops the pointers,
 * the library and its copy folder together, and every load starts with it.
 */
#include "core/diagnostics/SeedKeyDll.h"

#include "core/diagnostics/SeedKeyLibraryTrust.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryDir>

#include <cstring>

namespace Core::Diagnostics {
namespace {

QString seedKeyText(const char* text)
{
    return QCoreApplication::translate("Core::Diagnostics::SeedKeyDll", text);
}

// Returns false so a caller can write `return fail(...)`; the message is stored only when the
// caller passed somewhere to put it.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Reads two bytes in the little-endian order PE headers use, so bytes 4C 01 give 0x014C. Each byte
// is cast to uint8_t first, so a negative char cannot sign-extend into the high bits.
uint16_t le16(const char* p)
{
    return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8);
}

uint32_t le32(const char* p)
{
    return uint32_t(le16(p)) | uint32_t(le16(p + 2)) << 16;
}

uint16_t be16(const char* p)
{
    return uint16_t(uint8_t(p[0]) << 8 | uint8_t(p[1]));
}

constexpr uint16_t kPeMachineX86 = 0x014C;
// Seed-key libraries are small; anything larger is not one and is not copied.
constexpr qint64 kMaxLibraryBytes = 64 * 1024 * 1024;

// The ELF machine and word size this process runs as; a library must match both to load.
#if defined(__x86_64__)
constexpr uint16_t kProcessElfMachine = 62;
#elif defined(__aarch64__)
constexpr uint16_t kProcessElfMachine = 183;
#elif defined(__i386__)
constexpr uint16_t kProcessElfMachine = 3;
#elif defined(__arm__)
constexpr uint16_t kProcessElfMachine = 40;
#else
constexpr uint16_t kProcessElfMachine = 0;
#endif
constexpr int kProcessBits = int(sizeof(void*) * 8);

QString keyErrorText(int code)
{
    switch (code) {
    case 1: return seedKeyText("the key buffer is too small");
    case 2: return seedKeyText("the security level is not supported by the DLL");
    case 3: return seedKeyText("the variant is not supported by the DLL");
    default: return seedKeyText("error code %1").arg(code);
    }
}

} // namespace

// Reads the 64-byte DOS header, takes the PE header offset from its bytes 60 to 63, and reads the
// four-byte signature plus the two-byte machine field there. A short file, a missing MZ or PE
// signature, or an offset past the end all give 0, which loadCopy takes as "not PE" before trying
// ELF.
uint16_t peMachineType(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray dosHeader = file.read(64);
    if (dosHeader.size() < 64 || dosHeader[0] != 'M' || dosHeader[1] != 'Z')
        return 0;
    if (!file.seek(qint64(le32(dosHeader.constData() + 60))))
        return 0;
    const QByteArray peHeader = file.read(6);
    if (peHeader.size() < 6 || std::memcmp(peHeader.constData(), "PE\0\0", 4) != 0)
        return 0;
    return le16(peHeader.constData() + 4);
}

// Uses only the first 20 header bytes: class at byte 4 (1 = 32-bit, 2 = 64-bit), data encoding at
// byte 5 (1 = little-endian, 2 = big-endian), type at 16 and machine at 18, each read in the
// file's own byte order.
ElfImageInfo elfImageInfo(const QString& path)
{
    ElfImageInfo info;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return info;
    const QByteArray header = file.read(20);
    if (header.size() < 20 || std::memcmp(header.constData(), "\x7F" "ELF", 4) != 0)
        return info;
    const int elfClass = header[4];
    const int encoding = header[5];
    if ((elfClass != 1 && elfClass != 2) || (encoding != 1 && encoding != 2))
        return info;
    const bool little = encoding == 1;
    const uint16_t type = little ? le16(header.constData() + 16) : be16(header.constData() + 16);
    const uint16_t machine = little ? le16(header.constData() + 18) : be16(header.constData() + 18);
    constexpr uint16_t kSharedObject = 3; // ET_DYN
    // Only shared objects pass, so a relocatable object or a plain executable gives valid false.
    if (type != kSharedObject)
        return info;
    info.valid = true;
    info.machine = machine;
    info.bits = elfClass == 1 ? 32 : 64;
    const bool processLittle = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    // All three must agree: machine number, word size and byte order.
    info.matchesProcess = machine == kProcessElfMachine && info.bits == kProcessBits && little == processLittle;
    return info;
}

SeedKeyDll::SeedKeyDll() = default;

SeedKeyDll::~SeedKeyDll()
{
    unload();
}

// The pointers are cleared first, so isLoaded turns false at once. The library is unloaded before
// its copy folder is deleted, because deleting the folder also removes the copied file.
void SeedKeyDll::unload()
{
    m_generateKeyEx = nullptr;
    m_generateKeyExOpt = nullptr;
    m_path.clear();
    if (m_library) {
        m_library->unload();
        m_library.reset();
    }
    m_copyFolder.reset();
}

bool SeedKeyDll::loadChosenByUser(const QString& path, SeedKeyLibraryTrust& trust, QString* error)
{
    return loadCopy(path, trust, true, {}, error);
}

bool SeedKeyDll::loadNamedByProject(const QString& path, SeedKeyLibraryTrust& trust, const ConfirmRun& confirm,
                                    QString* error)
{
    return loadCopy(path, trust, false, confirm, error);
}

bool SeedKeyDll::loadCopy(const QString& path, SeedKeyLibraryTrust& trust, bool chosenByUser,
                          const ConfirmRun& confirm, QString* error)
{
    // Starts unloaded, and the members are set only at the very end, so every early return leaves
    // the object empty.
    unload();
    // A relative name would let the loader search its paths or the working folder and run
    // whatever library it finds there.
    if (!QDir::isAbsolutePath(path))
        return fail(error, seedKeyText("The seed-key library must be given with its absolute path."));
    const QString absolute = QDir::cleanPath(path);
    QFile original(absolute);
    if (!QFileInfo(absolute).isFile() || !original.open(QIODevice::ReadOnly))
        return fail(error, seedKeyText("The file does not exist."));
    // Reading one byte past the limit spots an oversized file without reading all of it. A file of
    // exactly 64 MiB passes; one of 64 MiB plus one byte fails.
    const QByteArray bytes = original.read(kMaxLibraryBytes + 1);
    original.close();
    if (bytes.size() > kMaxLibraryBytes)
        return fail(error, seedKeyText("This is not a valid DLL file."));

    // The bytes read once are the bytes hashed, checked and run: the copy sits in a folder only
    // this user can reach, so nobody can change it between the check and the load.
    auto folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid())
        return fail(error, seedKeyText("The DLL cannot be loaded: %1").arg(folder->errorString()));
    const QString copyPath = folder->filePath(QFileInfo(absolute).fileName());
    QFile copy(copyPath);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.flush())
        return fail(error, seedKeyText("The DLL cannot be loaded: %1").arg(copy.errorString()));
    copy.close();
    copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    // A PE image must be 32-bit x86, and anything else must be an ELF shared object for this
    // process. These checks read headers only, before QLibrary runs any of the file's code.
    const uint16_t peMachine = peMachineType(copyPath);
    if (peMachine != 0) {
        if (peMachine != kPeMachineX86)
            return fail(error, seedKeyText("This is a 64-bit DLL; a 32-bit version is needed. Ask the ECU supplier for the "
                                  "32-bit seed-key DLL."));
    } else {
        const ElfImageInfo elf = elfImageInfo(copyPath);
        if (!elf.valid)
            return fail(error, seedKeyText("This is not a valid DLL file."));
        if (!elf.matchesProcess)
            return fail(error, seedKeyText("This library is built for another processor (machine %1, %2-bit); a %3-bit "
                                  "version for this computer is needed. Ask the ECU supplier for a matching "
                                  "seed-key library.")
                                   .arg(elf.machine)
                                   .arg(elf.bits)
                                   .arg(kProcessBits));
    }

    // Hashes the bytes read above, the same bytes now in the copy, as lower-case hex, the form
    // SeedKeyLibraryTrust stores.
    const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    const bool confirmedBefore = trust.isTrusted(absolute, hash);
    // A project-named library that is not yet trusted needs a confirm that is set and returns
    // true; a null confirm counts as a refusal. A user-chosen library skips the question.
    if (!chosenByUser && !confirmedBefore && (!confirm || !confirm(absolute)))
        return fail(error, seedKeyText("Running this library was not allowed."));

    auto library = std::make_unique<QLibrary>(copyPath);
    if (!library->load())
        return fail(error, seedKeyText("The DLL cannot be loaded: %1").arg(library->errorString()));
    auto ex = reinterpret_cast<GenerateKeyExFn>(library->resolve("GenerateKeyEx"));
    auto exOpt = reinterpret_cast<GenerateKeyExOptFn>(library->resolve("GenerateKeyExOpt"));
    if (!ex && !exOpt) {
        library->unload();
        return fail(error, seedKeyText("The DLL does not provide GenerateKeyEx or GenerateKeyExOpt."));
    }
    // Trust is recorded only after the library loaded and offered an entry point, so a file that
    // fails earlier is never remembered as confirmed.
    if (!confirmedBefore)
        trust.trust(absolute, hash);
    m_copyFolder = std::move(folder);
    m_library = std::move(library);
    m_path = absolute;
    m_generateKeyEx = ex;
    m_generateKeyExOpt = exOpt;
    return true;
}

bool SeedKeyDll::computeKey(const std::vector<uint8_t>& seed, uint8_t level, const std::string& options,
                            std::vector<uint8_t>* key, QString* error) const
{
    if (!isLoaded())
        return fail(error, seedKeyText("No seed-key DLL is loaded."));
    if (seed.empty())
        return fail(error, seedKeyText("The seed is empty."));

    unsigned char buffer[kKeyBufferSize] = {};
    unsigned int keyLength = 0;
    // With both entry points, empty options pick GenerateKeyEx and non-empty options pick
    // GenerateKeyExOpt. With only GenerateKeyExOpt, it is always used. With only GenerateKeyEx, it
    // is used and the options are not passed.
    const bool useOpt = m_generateKeyExOpt && (!options.empty() || !m_generateKeyEx);
    const int code = useOpt ? m_generateKeyExOpt(seed.data(), unsigned(seed.size()), level, "", options.c_str(),
                                                 buffer, kKeyBufferSize, &keyLength)
                            : m_generateKeyEx(seed.data(), unsigned(seed.size()), level, "", buffer,
                                              kKeyBufferSize, &keyLength);
    if (code != 0)
        return fail(error, seedKeyText("The DLL could not calculate the key: %1.").arg(keyErrorText(code)));
    // A length beyond the buffer is rejected rather than copied, so key never receives bytes from
    // past the buffer.
    if (keyLength == 0 || keyLength > kKeyBufferSize)
        return fail(error, seedKeyText("The DLL returned no key."));
    if (key)
        key->assign(buffer, buffer + keyLength);
    return true;
}

} // namespace Core::Diagnostics
