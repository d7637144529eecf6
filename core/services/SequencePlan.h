#pragma once

#include "core/bus/Message.h"
#include "core/projects/SequenceStep.h"

#include <QCoreApplication>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>
#include <vector>

namespace Drivers {
class BaseMessage;
}

namespace Core::Services {

// Where one step of a run stands: what SequencePlan::next hands out.
struct SequenceCursor {
    int stepIndex = -1;     // index into the full step list
    int64_t elapsedMs = 0;  // scheduled time of this step from the start of the run
    int round = 0;          // 0-based
    int position = 0;       // 0-based among the enabled steps
};

// Checks steps and turns them into frames, and walks the enabled steps round after round.
// Plain values only: the GUI thread checks and builds, the sender thread iterates its own copy.
class SequencePlan {
    Q_DECLARE_TR_FUNCTIONS(Core::Services::SequencePlan)

public:
    static constexpr int kMaxDelayMs = 600000;

    SequencePlan(const QVector<Core::Models::SequenceStep>& steps, int loops);

    // "CAN3" or " lin1 ": bus and zero-based channel; false for anything else or a number outside 1..32.
    static bool parseChannel(const QString& text, bool& isLin, int& channel);
    // Checks the step and fills `message`; on failure the message is left as it was and the
    // translated reason goes to `error` when one is given.
    static bool buildMessage(const Core::Models::SequenceStep& step, Core::Bus::Message& message,
                             QString* error = nullptr);
    // A fresh copy of a CAN or LIN frame for one transmission, stamped now; empty for other kinds.
    static std::shared_ptr<Drivers::BaseMessage> cloneFrame(const std::shared_ptr<Drivers::BaseMessage>& frame);
    static int clampDelay(int delayMs);
    // Hexadecimal identifier text, "0x" optional (never read as decimal), within `limit`.
    static bool parseId(const QString& text, uint32_t limit, uint32_t& value);
    // The identifier limit of a step on its bus and with its width.
    static uint32_t idLimit(bool isLin, bool extended);
    // Blank-separated hexadecimal tokens of at most two digits each.
    static bool parseData(const QString& text, std::vector<uint8_t>& bytes);

    bool next(SequenceCursor& cursor);
    bool isFinished() const { return finished; }
    const QVector<int>& enabledOrder() const { return order; }
    const QVector<int>& enabledDelays() const { return delays; }
    int loopCount() const { return loops; }

private:
    QVector<int> order;
    QVector<int> delays;
    int loops = 0;
    int position = 0;
    int round = 0;
    int64_t elapsedMs = 0;
    bool finished = false;
};

} // namespace Core::Services
