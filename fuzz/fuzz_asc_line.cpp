// Single ASC lines, as the CAN FD and LIN line readers see them: any line reads in time linear in
// its length, and a line that reads gives a frame its bus can carry.

#include "core/logfiles/AscReader.h"
#include "core/logfiles/AscWriter.h"
#include "fuzz/FuzzSupport.h"

#include <string>

namespace {

void readLines(const std::string& text)
{
    using namespace Core::LogFiles;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        AscCanFdRecord can;
        if (AscLogger::parseCanLine(line, can) && can.data.size() > 64)
            Fuzz::fail("a CAN FD line gives more than 64 bytes");
        AscLinRecord lin;
        if (AscLogger::parseLinLine(line, lin) && (lin.data.size() > 8 || lin.id > 0x3F))
            Fuzz::fail("a LIN line gives more than 8 bytes or an identifier above 0x3F");
        pos = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Fuzz::withinLinearTime(size, "ASC lines", [&] { readLines(text); });
    return 0;
}
