#pragma once

// The signal codec's properties, checked on a signal and a frame of exactly `size` bytes (heap
// memory of that size, so a read or write past the frame is an AddressSanitizer report).

#include "core/databases/DbcSignal.h"

#include <cstddef>
#include <cstdint>

namespace Fuzz {

// Decoding and encoding never touch bytes beyond the frame; a signal whose bits all lie in the
// frame reads back the raw value written into it, and writing it changes no other bit; the fast
// and the exact bit walk agree. `pattern` is the raw value written.
void checkSignalCodec(const Core::Services::DbcSignal& signal, const uint8_t* frame, std::size_t size,
                      uint64_t pattern);

}  // namespace Fuzz
