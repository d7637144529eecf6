// The headers of a seed-key library that the user picks: any file is read as a PE image or an
// ELF shared object or refused, without reading past its end; what is accepted says what its
// header holds.

#include "core/diagnostics/SeedKeyDll.h"
#include "fuzz/FuzzSupport.h"

#include <QString>

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::InputFile file;
    file.write(data, size);
    const QString path = QString::fromStdString(file.path());

    const uint16_t machine = Core::Diagnostics::peMachineType(path);
    if (machine != 0) {
        // "MZ", the offset of the PE header at 60, "PE\0\0" there and the machine after it.
        if (size < 64 || data[0] != 'M' || data[1] != 'Z')
            Fuzz::fail("a PE machine type from a file without the DOS header");
        const uint32_t at = static_cast<uint32_t>(data[60]) | static_cast<uint32_t>(data[61]) << 8 |
                            static_cast<uint32_t>(data[62]) << 16 | static_cast<uint32_t>(data[63]) << 24;
        if (static_cast<uint64_t>(at) + 6 > size || std::memcmp(data + at, "PE\0\0", 4) != 0 ||
            (static_cast<uint16_t>(data[at + 4] | data[at + 5] << 8)) != machine)
            Fuzz::fail("a PE machine type that the file does not hold");
    }

    const Core::Diagnostics::ElfImageInfo elf = Core::Diagnostics::elfImageInfo(path);
    if (elf.matchesProcess && !elf.valid)
        Fuzz::fail("an ELF image that matches the process but is not valid");
    if (elf.valid) {
        if (size < 20 || std::memcmp(data, "\x7F" "ELF", 4) != 0)
            Fuzz::fail("an ELF image without the ELF magic");
        if (elf.bits != (data[4] == 1 ? 32 : data[4] == 2 ? 64 : -1))
            Fuzz::fail("an ELF image whose word size is not its class");
    }
    return 0;
}
