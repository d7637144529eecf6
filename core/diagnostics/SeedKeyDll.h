#pragma once

// An ECU supplier's seed-key library, loaded at run time to answer security-access seeds.
// GUI thread only: the diagnostics page loads, unloads and computes keys in its slots.
// Messages are translated in the context "Core::Diagnostics::SeedKeyDll".

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLibrary;
class QTemporaryDir;

namespace Core::Diagnostics {

class SeedKeyLibraryTrust;

// The COFF Machine field of a PE image (0x014C for 32-bit x86); 0 when the file is not a
// readable PE image.
uint16_t peMachineType(const QString& path);

// What the ELF header says about a shared object.
struct ElfImageInfo {
    bool valid = false;       // an ELF shared object
    bool matchesProcess = false; // built for this process's processor and word size
    uint16_t machine = 0;     // e_machine
    int bits = 0;             // 32 or 64
};
ElfImageInfo elfImageInfo(const QString& path);

class SeedKeyDll {
public:
    using GenerateKeyExFn = int (*)(const unsigned char* seed, unsigned int seedLength, unsigned int level,
                                    const char* variant, unsigned char* key, unsigned int keyBufferSize,
                                    unsigned int* keyLength);
    using GenerateKeyExOptFn = int (*)(const unsigned char* seed, unsigned int seedLength, unsigned int level,
                                       const char* variant, const char* options, unsigned char* key,
                                       unsigned int keyBufferSize, unsigned int* keyLength);

    SeedKeyDll();
    ~SeedKeyDll();
    SeedKeyDll(const SeedKeyDll&) = delete;
    SeedKeyDll& operator=(const SeedKeyDll&) = delete;

    // Asked about a library the user has not confirmed yet (or whose file changed since);
    // true when the user agrees to run it. Gets the absolute path.
    using ConfirmRun = std::function<bool(const QString& path)>;

    // A seed-key library is native code that runs inside this process, and a project that names
    // one may come from anybody. Both loaders replace whatever was loaded, accept only an absolute
    // path (so the library can never come from the working folder or the loader's search path),
    // check the file's format and processor before anything runs, and on failure leave nothing
    // loaded. They load a private copy of the file, whose hash is the one checked and kept: a file
    // swapped after the check is never run.
    //
    // The user picked this file in a file chooser: that is the confirmation, which `trust` keeps.
    bool loadChosenByUser(const QString& path, SeedKeyLibraryTrust& trust, QString* error = nullptr);
    // A project names the file: it runs only when `trust` holds the user's confirmation of this
    // path with these exact bytes, or `confirm` (when set) gets it now, which `trust` then keeps.
    bool loadNamedByProject(const QString& path, SeedKeyLibraryTrust& trust, const ConfirmRun& confirm,
                            QString* error = nullptr);
    void unload();

    // GenerateKeyExOpt is used when options are given or when it is the only entry point.
    bool computeKey(const std::vector<uint8_t>& seed, uint8_t level, const std::string& options,
                    std::vector<uint8_t>* key = nullptr, QString* error = nullptr) const;

    bool isLoaded() const { return m_generateKeyEx || m_generateKeyExOpt; }
    const QString& path() const { return m_path; }
    bool hasGenerateKeyExOpt() const { return m_generateKeyExOpt != nullptr; }

    static constexpr unsigned int kKeyBufferSize = 256;

private:
    bool loadCopy(const QString& path, SeedKeyLibraryTrust& trust, bool chosenByUser, const ConfirmRun& confirm,
                  QString* error);

    std::unique_ptr<QTemporaryDir> m_copyFolder;
    std::unique_ptr<QLibrary> m_library;
    QString m_path;
    GenerateKeyExFn m_generateKeyEx = nullptr;
    GenerateKeyExOptFn m_generateKeyExOpt = nullptr;
};

} // namespace Core::Diagnostics
