// The signal codec on any signal layout and frame: no byte beyond the frame is touched, raw
// values round-trip, the fast path agrees with the exact one.

#include "core/databases/DbcSignal.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SignalRoundTrip.h"

#include <string_view>

namespace {

const double kFactors[] = {1.0, 0.5, 0.1, 0.01, 2.0, 10.0, -1.0, 0.001, 0.25, 3.0};
const double kOffsets[] = {0.0, -40.0, 100.0, -0.5, 1000.25, -273.15, 0.1, 32768.0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::Bytes in(data, size);
    Core::Services::DbcSignal signal;
    const uint8_t layout = in.u8();
    signal.isLittleEndian = (layout & 1) != 0;
    signal.isSigned = (layout & 2) != 0;
    signal.valueType = (layout >> 2) % 3;
    // Start bits anywhere a DBC line can put them, weighted to the frame.
    const uint16_t start = in.u16();
    signal.startBit = (layout & 0x20) ? start : static_cast<uint16_t>(start % 520);
    signal.bitLength = static_cast<uint16_t>(in.u8() % 68);
    signal.factor = kFactors[in.u8() % std::size(kFactors)];
    signal.offset = kOffsets[in.u8() % std::size(kOffsets)];
    const uint64_t pattern = in.u64();
    const std::size_t frameSize = in.u8() % 66;
    std::string_view bytes = in.rest();
    std::string frame(frameSize, '\0');
    for (std::size_t i = 0; i < frameSize && i < bytes.size(); ++i)
        frame[i] = bytes[i];
    Fuzz::checkSignalCodec(signal, reinterpret_cast<const uint8_t*>(frame.data()), frameSize, pattern);
    return 0;
}
