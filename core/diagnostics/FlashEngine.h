#pragma once

// Programs a flash image into an ECU over UDS through the diagnostics back-end: sessions,
// security access, erase, download in blocks, check, reset and the user's own requests at four
// points of the procedure. Texts are translated in the context "Core::Diagnostics::FlashEngine".

#include "core/diagnostics/DiagBackend.h"
#include "core/diagnostics/FlashImage.h"
#include "core/diagnostics/FlashSequence.h"
#include "core/projects/DiagnosticsConfig.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace Core::Diagnostics {

// Where a run stopped in the middle of the download: the block that failed. A resumed run
// downloads from there on without erasing again.
struct FlashResumePoint {
    size_t segment = 0;
    uint32_t offset = 0; // bytes of that segment already written
};

struct FlashRunResult {
    enum class Outcome { Done, Failed, Cancelled };
    // Failures before the first request, which the page words itself.
    enum class Failure { None, Addressing, TransportNotSupported, Step };

    Outcome outcome = Outcome::Failed;
    Failure failure = Failure::None;
    QString step;    // the step that failed
    QString message; // why it failed
    std::optional<FlashResumePoint> resume; // set when the download can continue later
    std::vector<uint8_t> lastResponse;
};

// Threads: start() runs the procedure on a thread of the engine's own; every signal is emitted
// on that thread (connect queued). cancel() may be called from any thread and takes effect after
// the current request. The destructor cancels and joins the thread. run() is the same procedure
// on the calling thread.
class FlashEngine : public QObject {
    Q_OBJECT
public:
    // Computes the key for a seed; false with a reason when there is none. Called on the
    // engine's thread; it may wait for the user, and should give up once cancelRequested().
    using KeySource = std::function<bool(const std::vector<uint8_t>& seed, uint8_t level,
                                         std::vector<uint8_t>* key, QString* error)>;

    FlashEngine(std::shared_ptr<Drivers::DiagBackend> backend, Models::EcuPreset preset, FlashSequence sequence,
                FlashSegments image, KeySource keySource, QObject* parent = nullptr);
    ~FlashEngine() override;

    void start(std::optional<FlashResumePoint> from = std::nullopt);
    FlashRunResult run(std::optional<FlashResumePoint> from = std::nullopt);
    void cancel();
    bool cancelRequested() const { return m_cancel.load(); }
    bool isRunning() const { return m_running.load(); }
    // Waits for a run started with start().
    void wait();

    // A text of the engine, translated in its context.
    static QString flashText(const char* text);

Q_SIGNALS:
    void stepStarted(const QString& step);
    void logLine(const QString& line);
    void progress(qint64 written, qint64 total);
    void finished(const Core::Diagnostics::FlashRunResult& result);

private:
    struct Stop {
        QString message;
    };
    using Bytes = std::vector<uint8_t>;

    // Sends one request; on failure fills `stop` with the reason and returns false.
    bool exchange(const QString& step, const Bytes& request, bool functional, Drivers::DiagResult* result,
                  FlashRunResult& outcome);
    bool runCustomSteps(int stage, FlashRunResult& outcome);
    bool securityAccess(FlashRunResult& outcome);
    bool eraseSegment(const FlashSegment& segment, FlashRunResult& outcome);
    bool download(size_t index, uint32_t offset, FlashRunResult& outcome);
    bool check(FlashRunResult& outcome);
    bool fail(FlashRunResult& outcome, const QString& step, const QString& message);
    bool cancelled(FlashRunResult& outcome);
    Bytes addressAndLength(uint32_t address, uint32_t length) const;

    std::shared_ptr<Drivers::DiagBackend> m_backend;
    const Models::EcuPreset m_preset;
    const FlashSequence m_sequence;
    const FlashSegments m_image;
    const KeySource m_keySource;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    qint64 m_total = 0;
    qint64 m_written = 0;
};

// The text of a failed request: negative response, no response, not connected or other.
QString flashRequestFailureText(const Drivers::DiagResult& result);

} // namespace Core::Diagnostics

Q_DECLARE_METATYPE(Core::Diagnostics::FlashRunResult)
