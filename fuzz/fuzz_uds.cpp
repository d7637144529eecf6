// UDS requests and responses as users type and read them: hex text parses or is refused without
// touching the caller's bytes and reads back from its own formatting, any bytes read as a
// response (negative response, trouble-code list, data identifier) give their texts, and the
// simulated ECU answers any sequence of requests with a well-formed response, all in time linear
// in the input.
//
// Requests and responses go in as vectors built from exactly their bytes, so a read past the
// end of one leaves the heap block and the address sanitizer reports it.

#include "core/diagnostics/SimDiagBackend.h"
#include "core/diagnostics/UdsTexts.h"
#include "fuzz/FuzzSupport.h"

#include <QRegularExpression>
#include <QString>

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace Core::Diagnostics;

std::string hexOf(const Bytes& bytes)
{
    return bytesToHex(bytes).toStdString();
}

// Hex text: refused text leaves the bytes alone; parsed bytes read back from their own text.
void checkHexText(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const Bytes untouched{0xEE, 0x11};
    Bytes parsed = untouched;
    bool ok = false;
    Fuzz::withinLinearTime(size, "hex text", [&] {
        parsed = untouched;
        ok = parseHexBytes(text, parsed);
    });
    if (!ok) {
        if (parsed != untouched)
            Fuzz::fail("refused hex text changed the caller's bytes");
        return;
    }
    if (parsed.empty() || parsed.size() * 2 > static_cast<size_t>(text.size()))
        Fuzz::fail("hex text gave " + std::to_string(parsed.size()) + " bytes from " +
                   std::to_string(text.size()) + " characters");
    Bytes again;
    if (!parseHexBytes(bytesToHex(parsed), again) || again != parsed)
        Fuzz::fail("parsed hex does not read back from its own text: " + hexOf(parsed));
}

// Any bytes as a response: formatting reads back, and every text helper takes what it is given.
void checkResponseTexts(const Bytes& response)
{
    if (!response.empty()) {
        Bytes again;
        if (!parseHexBytes(bytesToHex(response), again) || again != response)
            Fuzz::fail("formatted bytes do not read back: " + hexOf(response));
        const int shown = response[0] % 8 + 1;
        const QString cut = bytesToHex(response, shown);
        const size_t kept = std::min(response.size(), static_cast<size_t>(shown));
        const size_t expected = kept * 3 - 1 + (kept < response.size() ? 2 : 0);
        if (static_cast<size_t>(cut.size()) != expected)
            Fuzz::fail("a cut hex text has the wrong length: " + cut.toStdString());
    }
    if (static_cast<size_t>(bytesToAscii(response).size()) != response.size())
        Fuzz::fail("the ASCII form does not have one character per byte");

    if (response.size() >= 3 && response[0] == 0x7F) {
        udsServiceName(response[1]);
        if (nrcName(response[2]).isEmpty())
            Fuzz::fail("a negative response code has no name");
        nrcHint(response[2]);
    } else if (!response.empty()) {
        udsServiceName(static_cast<uint8_t>(response[0] - 0x40));
    }

    // A trouble-code list (59 02, availability mask, then 4-byte records): whole records only.
    static const QRegularExpression dtcText(QStringLiteral("^[PCBU][0-3][0-9A-F]{3}-[0-9A-F]{2}$"));
    if (response.size() >= 3 && response[0] == 0x59 && response[1] == 0x02) {
        for (size_t i = 3; i + 4 <= response.size(); i += 4) {
            const uint32_t dtc = uint32_t{response[i]} << 16 | uint32_t{response[i + 1]} << 8 | response[i + 2];
            const QString code = formatDtcCode(dtc);
            if (!dtcText.match(code).hasMatch())
                Fuzz::fail("trouble code " + std::to_string(dtc) + " reads as " + code.toStdString());
            const uint8_t status = response[i + 3];
            if (static_cast<size_t>(dtcStatusBitNames(status).size()) != std::bitset<8>(status).count())
                Fuzz::fail("status byte " + std::to_string(status) + " names the wrong number of bits");
        }
    }
}

// The simulated ECU's answer to one request must be a UDS response to that request.
void checkAnswer(const Bytes& request, const Drivers::DiagResult& result)
{
    using Drivers::DiagStatus;
    const std::string where = " to " + hexOf(request) + ": " + hexOf(result.response);
    if (request.empty()) {
        if (result.status != DiagStatus::InvalidRequest)
            Fuzz::fail("an empty request was not refused");
        return;
    }
    const bool suppressible = request.size() >= 2 && Drivers::udsServiceHasSubFunction(request[0]) &&
                              (request[1] & 0x80) != 0;
    switch (result.status) {
    case DiagStatus::Negative:
        if (result.response != Bytes{0x7F, request[0], result.nrc})
            Fuzz::fail("malformed negative response" + where);
        break;
    case DiagStatus::Positive:
        if (result.response.empty()) {
            if (!suppressible)
                Fuzz::fail("a positive response went missing" + where);
        } else if (result.response[0] != static_cast<uint8_t>(request[0] + 0x40)) {
            Fuzz::fail("a positive response of another service" + where);
        } else if (result.response[0] == 0x59 && result.response.size() >= 3 && (result.response.size() - 3) % 4 != 0) {
            Fuzz::fail("a trouble-code list with a broken record" + where);
        }
        break;
    default: Fuzz::fail("unexpected status " + std::to_string(static_cast<int>(result.status)) + where);
    }
}

// The input as requests, each a length byte and that many bytes (cut at the end of the input).
std::vector<Bytes> requestsOf(const uint8_t* data, size_t size)
{
    std::vector<Bytes> requests;
    size_t at = 0;
    while (at < size) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        requests.emplace_back(data + at + 1, data + at + 1 + length);
        at += 1 + length;
    }
    return requests;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkHexText(data, size);
    checkResponseTexts(Bytes(data, data + size));

    const std::vector<Bytes> requests = requestsOf(data, size);
    std::vector<Drivers::DiagResult> results;
    Fuzz::withinLinearTime(size, "simulated ECU", [&] {
        results.clear();
        Drivers::SimDiagBackend ecu(0, 0);
        for (const Bytes& request : requests)
            results.push_back(ecu.request(request, false));
    });
    for (size_t i = 0; i < requests.size(); ++i) {
        checkAnswer(requests[i], results[i]);
        checkResponseTexts(Bytes(results[i].response.begin(), results[i].response.end()));
    }
    return 0;
}
