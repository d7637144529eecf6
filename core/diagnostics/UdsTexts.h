#pragma once

// The words the diagnostics and flash pages show for UDS bytes, and the conversions between
// byte vectors and the hexadecimal text users type and read. Texts are translated when called,
// in the context "Diagnostics".

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace Core::Diagnostics {

// Empty for a service id without a name.
QString udsServiceName(uint8_t service);
// "Unknown negative response code" for a code without a name.
QString nrcName(uint8_t code);
// Advice on what to do about the code; empty when there is none.
QString nrcHint(uint8_t code);
// Names of the set bits of a DTC status byte, bit 0 first.
QStringList dtcStatusBitNames(uint8_t status);
// The trouble-code text of a 24-bit DTC (first byte of the response highest), e.g. "P0123-45".
QString formatDtcCode(uint32_t dtc);

// Reads hex bytes written with or without blanks, commas, semicolons, colons and 0x prefixes
// ("0x10 0x03", "10,03", "1003"). On failure `bytes` is left as it was.
bool parseHexBytes(const QString& text, std::vector<uint8_t>& bytes);
// "10 03 FF"; with 0 < maxCount < bytes.size() only the first maxCount bytes and " …".
QString bytesToHex(const std::vector<uint8_t>& bytes, int maxCount = 0);
// Printable ASCII as itself, every other byte as ".".
QString bytesToAscii(const std::vector<uint8_t>& bytes);

} // namespace Core::Diagnostics
