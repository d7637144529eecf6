// Log files of one format (LOG_FORMAT_ASC, _BLF or _TRC, set by the build): any file imports in
// time linear in its size, and what it gives survives an export and a second import unchanged.

#include "core/logfiles/AscWriter.h"
#include "core/logfiles/BlfWriter.h"
#include "core/logfiles/TrcWriter.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/LogRoundTrip.h"

namespace {

using namespace Core::LogFiles;

// The round trip needs no reason for a failed export.
template <bool (*Export)(const std::string&, const std::vector<Core::Bus::Message>&, std::string*)>
bool exportFile(const std::string& path, const std::vector<Core::Bus::Message>& messages)
{
    return Export(path, messages, nullptr);
}

#if defined(LOG_FORMAT_ASC)
const Fuzz::LogFormat kFormat {"ASC", ".asc", &AscLogger::importFromFile, &exportFile<&AscLogger::exportToFile>};
#elif defined(LOG_FORMAT_BLF)
const Fuzz::LogFormat kFormat {"BLF", ".blf", &BlfLogger::importFromFile, &exportFile<&BlfLogger::exportToFile>};
#elif defined(LOG_FORMAT_TRC)
const Fuzz::LogFormat kFormat {"TRC", ".trc", &TrcLogger::importFromFile, &exportFile<&TrcLogger::exportToFile>};
#else
#error "LOG_FORMAT_ASC, LOG_FORMAT_BLF or LOG_FORMAT_TRC must be defined"
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::InputFile input;
    input.write(data, size);
    Fuzz::checkLogRoundTrip(kFormat, input.path(), size);
    return 0;
}
