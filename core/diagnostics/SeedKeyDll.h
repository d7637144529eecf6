#pragma once

// An ECU supplier's seed-key library, loaded at run time to answer security-access seeds.
// GUI thread only: the diagnostics page loads, unloads and computes keys in its slots.
// Messages are translated in the context "Core::Diagnostics::SeedKeyDll".

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLibrary;

namespace Core::Diagnostics {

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

    // Replaces whatever was loaded. Only an absolute path is accepted, so the library can never
    // come from the working folder or the loader's search path. The file's format and processor
    // are checked before anything is loaded. On failure nothing stays loaded.
    bool load(const QString& path, QString* error = nullptr);
    void unload();

    // GenerateKeyExOpt is used when options are given or when it is the only entry point.
    bool computeKey(const std::vector<uint8_t>& seed, uint8_t level, const std::string& options,
                    std::vector<uint8_t>* key = nullptr, QString* error = nullptr) const;

    bool isLoaded() const { return m_generateKeyEx || m_generateKeyExOpt; }
    const QString& path() const { return m_path; }
    bool hasGenerateKeyExOpt() const { return m_generateKeyExOpt != nullptr; }

    static constexpr unsigned int kKeyBufferSize = 256;

private:
    std::unique_ptr<QLibrary> m_library;
    QString m_path;
    GenerateKeyExFn m_generateKeyEx = nullptr;
    GenerateKeyExOptFn m_generateKeyExOpt = nullptr;
};

} // namespace Core::Diagnostics
