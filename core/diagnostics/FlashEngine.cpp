/*
 * Runs a UDS programming procedure against a DiagBackend, on its own thread through start() or on
 * the caller's through run(). run() configures the back-end, walks the optional sessions, checks,
 * security access and custom stages, then erases and downloads each segment block by block, checks
 * and resets, stopping at the first failure. Requests go through exchange() or runCustomSteps(),
 * which poll the cancel flag first and record the last response; fail() and cancelled() fill the
 * shared FlashRunResult, whose resume point lets a later run continue the download. m_written and
 * m_total drive the progress signal.
 */
#include "core/diagnostics/FlashEngine.h"

#include "core/diagnostics/UdsTexts.h"

#include <QCoreApplication>

#include <algorithm>

namespace Core::Diagnostics {

namespace {

constexpr const char* kContext = "Core::Diagnostics::FlashEngine";

// Upper-case and zero-padded to the given width: hex(0x7F, 2) gives "7F".
QString hex(uint32_t value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// Writes the low `count` bytes, most significant first: 0x00012345 with count 3 gives 01 23 45;
// count 0 writes nothing.
void appendBigEndian(std::vector<uint8_t>& bytes, uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

QString FlashEngine::flashText(const char* text)
{
    return QCoreApplication::translate(kContext, text);
}

QString flashRequestFailureText(const Drivers::DiagResult& result)
{
    switch (result.status) {
    case Drivers::DiagStatus::Negative:
        return FlashEngine::flashText("Negative response NRC 0x%1 %2").arg(hex(result.nrc, 2), nrcName(result.nrc));
    case Drivers::DiagStatus::Timeout: return FlashEngine::flashText("No response from the ECU");
    case Drivers::DiagStatus::NotConnected: return FlashEngine::flashText("The device is not connected");
    default: return FlashEngine::flashText("Request failed");
    }
}

FlashEngine::FlashEngine(std::shared_ptr<Drivers::DiagBackend> backend, Models::EcuPreset preset,
                         FlashSequence sequence, FlashSegments image, KeySource keySource, QObject* parent)
    : QObject(parent),
      m_backend(std::move(backend)),
      m_preset(std::move(preset)),
      m_sequence(std::move(sequence)),
      m_image(std::move(image)),
      m_keySource(std::move(keySource))
{
    // Registers the result type so finished() can cross a queued connection from the engine's
    // thread.
    qRegisterMetaType<Core::Diagnostics::FlashRunResult>();
}

FlashEngine::~FlashEngine()
{
    // Cancel first so the run stops at its next check, then join: the thread's lambda captures
    // this and must not outlive the object.
    cancel();
    wait();
}

void FlashEngine::start(std::optional<FlashResumePoint> from)
{
    // Joins any earlier run first; assigning a new std::thread over a joinable one would call
    // std::terminate.
    wait();
    // Cleared here, not in run(), so a cancel right after start() is not lost.
    m_cancel = false;
    m_running = true;
    // from is captured by value; m_running is cleared before finished() so a receiving slot sees
    // isRunning() false.
    m_thread = std::thread([this, from] {
        FlashRunResult result = run(from);
        m_running = false;
        Q_EMIT finished(result);
    });
}

void FlashEngine::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void FlashEngine::cancel()
{
    m_cancel = true;
}

// Always returns false so callers can write return fail(...); it marks the failure as a Step
// failure, unlike the configure failures run() sets directly.
bool FlashEngine::fail(FlashRunResult& outcome, const QString& step, const QString& message)
{
    outcome.outcome = FlashRunResult::Outcome::Failed;
    outcome.failure = FlashRunResult::Failure::Step;
    outcome.step = step;
    outcome.message = message;
    Q_EMIT logLine(flashText("Stopped at \"%1\": %2").arg(step, message));
    return false;
}

// Cancellation is only polled here, before requests, so a request already sent runs until it is
// answered.
bool FlashEngine::cancelled(FlashRunResult& outcome)
{
    if (!m_cancel.load())
        return false;
    outcome.outcome = FlashRunResult::Outcome::Cancelled;
    outcome.message = flashText("Cancelled");
    Q_EMIT logLine(outcome.message);
    return true;
}

// lastResponse is updated even for a failed request so the caller can show what the ECU said; the
// answer is moved out only after fail() has built its text from it.
bool FlashEngine::exchange(const QString& step, const Bytes& request, bool functional, Drivers::DiagResult* result,
                           FlashRunResult& outcome)
{
    if (cancelled(outcome))
        return false;
    Drivers::DiagResult answer = m_backend->request(request, functional);
    outcome.lastResponse = answer.response;
    const bool ok = answer.status == Drivers::DiagStatus::Positive;
    if (!ok)
        fail(outcome, step, flashRequestFailureText(answer));
    if (result)
        *result = std::move(answer);
    return ok;
}

// Widths come from the sequence: address 0x08004000 in 4 bytes and length 0x100 in 2 bytes give 08
// 00 40 00 01 00; bits above a width are dropped.
FlashEngine::Bytes FlashEngine::addressAndLength(uint32_t address, uint32_t length) const
{
    Bytes bytes;
    appendBigEndian(bytes, address, m_sequence.addressBytes);
    appendBigEndian(bytes, length, m_sequence.lengthBytes);
    return bytes;
}

FlashRunResult FlashEngine::run(std::optional<FlashResumePoint> from)
{
    FlashRunResult outcome;
    m_total = static_cast<qint64>(FlashImage::totalSize(m_image));
    m_written = 0;
    // An empty image is reported as a failed Request download before anything is sent.
    if (m_image.empty() || m_total == 0) {
        fail(outcome, flashText("Request download"), flashText("The file contains no data."));
        return outcome;
    }
    if (!m_backend) {
        fail(outcome, flashText("Request download"), flashText("The device is not connected"));
        return outcome;
    }
    // A resume point outside the image is dropped, which turns the run into a full one, erase
    // included.
    if (from && (from->segment >= m_image.size() || from->offset >= m_image[from->segment].data.size()))
        from.reset();
    if (from) {
        // Bytes before the resume point count as written: segments of 1000 and 500 bytes resumed
        // at {1, 200} start progress at 1200 of 1500.
        for (size_t i = 0; i < from->segment; ++i)
            m_written += static_cast<qint64>(m_image[i].data.size());
        m_written += from->offset;
    }
    Q_EMIT progress(m_written, m_total);

    // Configure failures carry no step name; the Failure kind tells the page which message to word
    // itself, with the back-end's errorText as detail.
    const Drivers::DiagResult configured = m_backend->configure(m_preset);
    if (configured.status != Drivers::DiagStatus::Positive) {
        outcome.outcome = FlashRunResult::Outcome::Failed;
        outcome.failure = configured.status == Drivers::DiagStatus::NotSupported
                              ? FlashRunResult::Failure::TransportNotSupported
                              : FlashRunResult::Failure::Addressing;
        outcome.message = QString::fromStdString(configured.errorText);
        return outcome;
    }

    // Broadcast steps go to the functional id when the ECU has one, else to the ECU itself.
    const bool functional = m_preset.functionalId != 0;
    // Each plain step announces itself, logs its name and sends one request; its bool result
    // decides whether run() goes on.
    auto step = [this, &outcome](const QString& name, const Bytes& request, bool toFunctional) {
        Q_EMIT stepStarted(name);
        Q_EMIT logLine(name);
        return exchange(name, request, toFunctional, nullptr, outcome);
    };

    if (!runCustomSteps(FlashCustomStep::BeforeProgramming, outcome))
        return outcome;
    if (m_sequence.extendedSession && !step(flashText("Extended session"), {0x10, 0x03}, false))
        return outcome;
    if (m_sequence.preCheck &&
        !step(flashText("Pre-programming check"),
              {0x31, 0x01, static_cast<uint8_t>(m_sequence.preCheckRid >> 8), static_cast<uint8_t>(m_sequence.preCheckRid)},
              false))
        return outcome;
    if (m_sequence.disableDtc &&
        !step(functional ? flashText("Disable DTC setting (functional)") : flashText("Disable DTC setting"), {0x85, 0x82}, functional))
        return outcome;
    if (m_sequence.disableComm &&
        !step(functional ? flashText("Disable communication (functional)") : flashText("Disable communication"), {0x28, 0x83, 0x01},
              functional))
        return outcome;
    // The programming session is the one preparation step that cannot be switched off; security
    // access, when enabled, comes right after it.
    if (!step(flashText("Programming session"), {0x10, 0x02}, false))
        return outcome;
    if (m_sequence.security && !securityAccess(outcome))
        return outcome;
    if (!runCustomSteps(FlashCustomStep::AfterSecurity, outcome))
        return outcome;

    if (from)
        Q_EMIT logLine(flashText("Resume from 0x%1").arg(hex(m_image[from->segment].start + from->offset, 8)));
    // Resuming starts at the resumed segment and skips every earlier one; only that segment starts
    // at an offset.
    for (size_t i = from ? from->segment : 0; i < m_image.size(); ++i) {
        const uint32_t offset = from && i == from->segment ? from->offset : 0;
        // Each segment is erased just before its own download, and never on a resumed run, not
        // even for the later segments.
        if (!from && m_sequence.erase && !eraseSegment(m_image[i], outcome))
            return outcome;
        if (!download(i, offset, outcome))
            return outcome;
    }

    if (!runCustomSteps(FlashCustomStep::AfterDownload, outcome))
        return outcome;
    if (m_sequence.check && !check(outcome))
        return outcome;
    if (m_sequence.reset) {
        const QString name = flashText("ECU reset");
        Q_EMIT stepStarted(name);
        Q_EMIT logLine(name);
        if (cancelled(outcome))
            return outcome;
        // Sent directly rather than through step(): a timeout here counts as success because the
        // ECU may restart before answering.
        const Drivers::DiagResult reset = m_backend->request({0x11, 0x01}, false);
        if (reset.status == Drivers::DiagStatus::Timeout)
            Q_EMIT logLine(flashText("  No reply to the reset (the ECU may already be restarting)"));
        else if (reset.status != Drivers::DiagStatus::Positive) {
            fail(outcome, name, flashRequestFailureText(reset));
            return outcome;
        }
    }
    // Communication and DTC setting are restored after the reset, with the same
    // functional-or-physical choice used when they were disabled.
    if (m_sequence.restoreComm) {
        if (!step(flashText("Enable communication"), {0x28, 0x80, 0x01}, functional))
            return outcome;
        if (!step(flashText("Enable DTC setting"), {0x85, 0x81}, functional))
            return outcome;
    }
    if (!runCustomSteps(FlashCustomStep::End, outcome))
        return outcome;

    outcome.outcome = FlashRunResult::Outcome::Done;
    outcome.message = flashText("Done: %1 bytes written").arg(m_total);
    Q_EMIT logLine(outcome.message);
    return outcome;
}

bool FlashEngine::runCustomSteps(int stage, FlashRunResult& outcome)
{
    // Steps are named by their position in the whole list, not within the stage, so names stay
    // stable across stages.
    for (int i = 0; i < m_sequence.customSteps.size(); ++i) {
        const FlashCustomStep& custom = m_sequence.customSteps.at(i);
        if (custom.stage != stage)
            continue;
        const QString name = flashText("Custom step %1").arg(i + 1);
        Q_EMIT stepStarted(name);
        Q_EMIT logLine(name);
        Bytes request;
        // Bad hex fails the run before any request is sent, whatever ignoreNegative says;
        // ignoreNegative covers only negative responses, not timeouts or a lost connection.
        if (!parseHexBytes(custom.request, request) || request.empty())
            return fail(outcome, name, flashText("The request is not valid hex"));
        if (cancelled(outcome))
            return false;
        const Drivers::DiagResult answer = m_backend->request(request, custom.functional);
        outcome.lastResponse = answer.response;
        if (answer.status == Drivers::DiagStatus::Positive)
            continue;
        if (answer.status == Drivers::DiagStatus::Negative && custom.ignoreNegative) {
            Q_EMIT logLine(flashText("  %1: negative response NRC 0x%2 (%3), continuing")
                             .arg(name, hex(answer.nrc, 2), nrcName(answer.nrc)));
            continue;
        }
        return fail(outcome, name, flashRequestFailureText(answer));
    }
    return true;
}

bool FlashEngine::securityAccess(FlashRunResult& outcome)
{
    const QString name = flashText("Security access");
    const uint8_t level = m_sequence.securityLevel;
    Q_EMIT stepStarted(name);
    Q_EMIT logLine(flashText("Security access level %1").arg(hex(level, 2)));
    Drivers::DiagResult seedAnswer;
    if (!exchange(name, {0x27, level}, false, &seedAnswer, outcome))
        return false;
    // The seed is the reply minus its first two bytes: 67 01 12 34 gives seed 12 34. A reply of
    // two bytes or fewer gives an empty seed, which the all-zero test below treats as unlocked.
    const Bytes seed(seedAnswer.response.begin() + std::min<size_t>(2, seedAnswer.response.size()),
                     seedAnswer.response.end());
    // An ECU that is already unlocked sends a seed of zeros.
    if (std::all_of(seed.begin(), seed.end(), [](uint8_t byte) { return byte == 0; })) {
        Q_EMIT logLine(flashText("  Already unlocked"));
        return true;
    }
    Q_EMIT logLine(flashText("  Seed %1").arg(bytesToHex(seed)));
    if (!m_keySource)
        return fail(outcome, name, flashText("No way to calculate the key: select a seed-key DLL"));
    Bytes key;
    QString why;
    // A key source that gives up after cancel() yields a Cancelled outcome rather than a failure
    // with its reason.
    if (!m_keySource(seed, level, &key, &why)) {
        if (cancelled(outcome))
            return false;
        return fail(outcome, name, why);
    }
    // The key goes back under sub-function level + 1: a seed requested at 0x01 is answered at
    // 0x02.
    Bytes sendKey;
    sendKey.reserve(2 + key.size());
    sendKey.push_back(0x27);
    sendKey.push_back(static_cast<uint8_t>(level + 1));
    sendKey.insert(sendKey.end(), key.begin(), key.end());
    if (!exchange(name, sendKey, false, nullptr, outcome))
        return false;
    Q_EMIT logLine(flashText("  Unlocked"));
    return true;
}

bool FlashEngine::eraseSegment(const FlashSegment& segment, FlashRunResult& outcome)
{
    const QString name = flashText("Erase memory");
    const auto size = static_cast<uint32_t>(segment.data.size());
    Q_EMIT stepStarted(name);
    Q_EMIT logLine(flashText("Erase 0x%1, %2 bytes").arg(hex(segment.start, 8)).arg(size));
    // Routine control start with the erase routine id, high byte first, followed by the whole
    // segment's address and length in the configured widths.
    Bytes request{0x31, 0x01, static_cast<uint8_t>(m_sequence.eraseRid >> 8), static_cast<uint8_t>(m_sequence.eraseRid)};
    const Bytes range = addressAndLength(segment.start, size);
    request.insert(request.end(), range.begin(), range.end());
    return exchange(name, request, false, nullptr, outcome);
}

bool FlashEngine::download(size_t index, uint32_t offset, FlashRunResult& outcome)
{
    const FlashSegment& segment = m_image[index];
    const uint32_t address = segment.start + offset;
    // A resumed segment downloads only its remainder: address and length both shift by offset.
    const auto length = static_cast<uint32_t>(segment.data.size() - offset);

    const QString requestName = flashText("Request download");
    Q_EMIT stepStarted(requestName);
    Q_EMIT logLine(flashText("Request download 0x%1, %2 bytes").arg(hex(address, 8)).arg(length));
    // The third byte packs the field widths, length count high and address count low: 2 and 4 give
    // 0x24.
    Bytes request{0x34, m_sequence.dataFormat,
                  static_cast<uint8_t>((m_sequence.lengthBytes << 4) | m_sequence.addressBytes)};
    const Bytes range = addressAndLength(address, length);
    request.insert(request.end(), range.begin(), range.end());
    Drivers::DiagResult accepted;
    if (!exchange(requestName, request, false, &accepted, outcome))
        return false;

    // 74, length format (high nibble: byte count), the largest request the ECU takes.
    const Bytes& reply = accepted.response;
    size_t ecuLength = 0;
    // Reply 74 20 0F FA gives count 2 and an ECU maximum of 0x0FFA = 4090; values are clamped at
    // 0xFFFFFF while shifting in, and a missing or malformed field leaves 0.
    const size_t count = reply.size() >= 2 ? reply[1] >> 4 : 0;
    if (count >= 1 && count <= 8 && reply.size() >= 2 + count) {
        for (size_t i = 0; i < count; ++i)
            ecuLength = std::min<size_t>((ecuLength << 8) | reply[2 + i], 0xFFFFFF);
    }
    size_t blockLength = ecuLength;
    // A nonzero configured maximum caps the ECU's value, or replaces it when the ECU gave none;
    // both zero ends in the failure below.
    if (m_sequence.maxBlockLength != 0)
        blockLength = ecuLength == 0 ? m_sequence.maxBlockLength : std::min<size_t>(ecuLength, m_sequence.maxBlockLength);
    // Service id and counter take two bytes; a block must carry at least one data byte.
    if (blockLength < 3)
        return fail(outcome, requestName, flashText("The ECU did not give a usable block length"));
    // For example 4090 leaves 4088 data bytes per block.
    const size_t dataPerBlock = blockLength - 2;

    const QString transferName = flashText("Transfer data");
    Q_EMIT stepStarted(transferName);
    // The counter restarts at 1 for each download and wraps from 255 to 0 as a uint8_t; a retry
    // resends the same block with the same counter.
    uint8_t counter = 1;
    for (size_t done = offset; done < segment.data.size(); ++counter) {
        const size_t chunk = std::min(dataPerBlock, segment.data.size() - done);
        Bytes block{0x36, counter};
        block.insert(block.end(), segment.data.begin() + static_cast<std::ptrdiff_t>(done),
                     segment.data.begin() + static_cast<std::ptrdiff_t>(done + chunk));
        const uint32_t blockAddress = segment.start + static_cast<uint32_t>(done);
        Drivers::DiagResult answer;
        // One try plus blockRetries retries; after the last failure the resume point is the start
        // of this block, whose bytes are not yet in m_written.
        for (int attempt = 0;; ++attempt) {
            if (cancelled(outcome))
                return false;
            answer = m_backend->request(block, false);
            outcome.lastResponse = answer.response;
            if (answer.status == Drivers::DiagStatus::Positive)
                break;
            if (attempt >= m_sequence.blockRetries) {
                outcome.resume = FlashResumePoint{index, static_cast<uint32_t>(done)};
                return fail(outcome, transferName,
                            flashText("%1 (block at 0x%2)").arg(flashRequestFailureText(answer), hex(blockAddress, 8)));
            }
            Q_EMIT logLine(flashText("  Block %1 at 0x%2 failed (%3), retrying")
                             .arg(counter)
                             .arg(hex(blockAddress, 8), flashRequestFailureText(answer)));
        }
        done += chunk;
        m_written += static_cast<qint64>(chunk);
        Q_EMIT progress(m_written, m_total);
    }

    const QString exitName = flashText("Request transfer exit");
    Q_EMIT stepStarted(exitName);
    Q_EMIT logLine(exitName);
    // Transfer exit closes this segment's download; the next segment opens with its own Request
    // download.
    return exchange(exitName, {0x37}, false, nullptr, outcome);
}

bool FlashEngine::check(FlashRunResult& outcome)
{
    const QString name = flashText("Check memory");
    Q_EMIT stepStarted(name);
    Bytes request{0x31, 0x01, static_cast<uint8_t>(m_sequence.checkRid >> 8), static_cast<uint8_t>(m_sequence.checkRid)};
    if (m_sequence.checkCrc) {
        // The CRC covers every segment's bytes in address order with gaps skipped, and is appended
        // big-endian after the routine id.
        const uint32_t crc = FlashImage::crc32(m_image);
        Q_EMIT logLine(flashText("Check (CRC32 %1)").arg(hex(crc, 8)));
        appendBigEndian(request, crc, 4);
    } else {
        Q_EMIT logLine(flashText("Check"));
    }
    Drivers::DiagResult answer;
    if (!exchange(name, request, false, &answer, outcome))
        return false;
    // 71 01 id id status: a status other than 0 is the ECU's verdict that the memory is wrong.
    if (answer.response.size() >= 5 && answer.response[4] != 0)
        return fail(outcome, name, flashText("The ECU reports the check failed (status 0x%1)").arg(hex(answer.response[4], 2)));
    return true;
}

} // namespace Core::Diagnostics
