#pragma once

#include "core/bus/Message.h"
#include "gui/widgets/MessageRow.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Core::Models {
class Project;
}
namespace Core::Services {
struct DecodedFrame;
}

namespace GUI::Widgets {

// A text of the message monitor page, translated in its context "MessagePanel"; `n` picks the
// plural form of texts with %n.
inline QString trMessagePanel(const char* text, int n = -1)
{
    return QCoreApplication::translate("MessagePanel", text, nullptr, n);
}

// A frame handed to the message monitor and not yet shown, with its sequence number and, when
// the signal decoder saw the frame, what it decoded (the row then shows those values).
struct PendingMessage {
    PendingMessage(Core::Bus::Message frame, uint64_t number,
                   std::shared_ptr<const Core::Services::DecodedFrame> values = nullptr)
        : message(std::move(frame)), sequence(number), decoded(std::move(values))
    {
    }

    Core::Bus::Message message;
    uint64_t sequence = 0;
    std::shared_ptr<const Core::Services::DecodedFrame> decoded;
};

// Turns queued monitor frames into table rows: every column's text, the error flag and the J1939
// tooltip, decoded with the databases of the bound project. Holds the time origin the Time column
// counts from; the first row built after a reset sets it. Texts are translated in the context
// "MessagePanel".
class MessageRowTexts {
public:
    void setProject(const Core::Models::Project* project) { m_project = project; }
    const Core::Models::Project* project() const { return m_project; }

    void setTimeOrigin(int64_t timestamp);
    void resetTimeOrigin() { m_originSet = false; }
    bool timeOriginSet() const { return m_originSet; }
    int64_t timeOrigin() const { return m_origin; }

    MessageRow buildRow(const PendingMessage& pending);

    // The Signals text of a CAN error frame.
    static QString errorFrameText(const std::vector<uint8_t>& data);
    // Seconds with six decimals from `origin` to `timestamp` (both in 100 ns units).
    static QString timeText(int64_t timestamp, int64_t origin);

private:
    static void appendTime(std::string& out, int64_t timestamp, int64_t origin);
    // Writes the frame's name and Signals text (UTF-8) into m_name and m_summary and its J1939
    // tooltip into `j1939Text`.
    void decode(const PendingMessage& pending, QString& j1939Text);

    const Core::Models::Project* m_project = nullptr;
    // The row being built and its name and Signals cells, reused from row to row.
    std::string m_text;
    std::string m_name;
    std::string m_summary;
    int64_t m_origin = 0;
    bool m_originSet = false;
};

} // namespace GUI::Widgets
