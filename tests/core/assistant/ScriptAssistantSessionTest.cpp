/*
 * Tests that ScriptAssistantSession turns a reply, made of a code, a message and data, into
 * signals in a fixed order, and that it sends requests through a settable transport one at a time.
 * Recorder connects to every signal and writes one line per emission, so a whole sequence is
 * compared as one QStringList. The first test calls takeReply directly after emitting started by
 * hand. The second asks with no transport, which fails with a sign-in error, and then installs a
 * transport that holds the answer callback, so the test decides when a reply arrives or whether it
 * comes too late.
 */
#include "core/assistant/ScriptAssistantSession.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

using Core::Assistant::ScriptAssistantSession;

namespace {

// Every signal the session gives, one line each, in the order given.
class Recorder {
public:
    explicit Recorder(ScriptAssistantSession& session)
    {
        using S = ScriptAssistantSession;
        QObject::connect(&session, &S::started, [this] { lines << "started"; });
        QObject::connect(&session, &S::assistantText,
                         [this](const QString& text, const QString& id, const QString& model) {
                             // Fields are joined with '|', so empty values stay visible as empty
                             // slots, as in "text|done||" below.
                             lines << QStringList{"text", text, id, model}.join('|');
                         });
        QObject::connect(&session, &S::toolUsed, [this](const QString& tag, const QString& detail) {
            lines << QStringList{"tool", tag, detail}.join('|');
        });
        QObject::connect(&session, &S::verifying, [this] { lines << "verifying"; });
        QObject::connect(&session, &S::proposal,
                         [this](const QString& code, const QString& explanation, const QString& id,
                                const QJsonObject& verification) {
                             // The verification object is reduced to whether its "ran" flag is
                             // set.
                             lines << QStringList{"proposal", code, explanation, id,
                                                  verification.value("ran").toBool() ? "ran" : "not run"}
                                          .join('|');
                         });
        QObject::connect(&session, &S::creditsChanged,
                         [this](qlonglong remaining) { lines << "credits|" + QString::number(remaining); });
        QObject::connect(&session, &S::failed, [this](const QString& code, const QString& message) {
            lines << QStringList{"failed", code, message}.join('|');
        });
        QObject::connect(&session, &S::finished, [this] { lines << "finished"; });
    }
    QStringList lines;
};

TEST(ScriptAssistantSession, ReplyBecomesSignalsInOrder)
{
    const QJsonObject proposal{{"code", "print(1)\n"},
                               {"explanation", "Prints one"},
                               {"verification", QJsonObject{{"ran", true}}}};
    // The second step has no detail, which shows as an empty last field: "tool|Tried it|".
    const QJsonArray steps{QJsonObject{{"tag", "Read the DBC"}, {"detail", "BO_ 291"}},
                           QJsonObject{{"tag", "Tried it"}}};
    struct Case {
        const char* name;
        QString code;
        QString message;
        QJsonValue data;
        QStringList expected;
    };
    // Traced orders: a success gives text, then one tool line per step, verifying, proposal,
    // credits and finished, each only when its part is present; remaining 3.9 arrives as 3. An
    // error code gives only failed, with its code and message, and data that is no object, or that
    // holds neither a text string nor a code string, gives failed with SYS-0000 and no finished.
    const Case cases[] = {
        {"text only", "OK", "success",
         QJsonObject{{"requestId", "r1"}, {"model", "m"}, {"text", "Use a timer."}, {"remaining", 7}},
         {"text|Use a timer.|r1|m", "credits|7", "finished"}},
        {"steps and a proposal", "OK", "success",
         QJsonObject{{"requestId", "r2"}, {"model", "m"}, {"text", "Here:"}, {"steps", steps},
                     {"proposal", proposal}, {"remaining", 3.9}},
         {"text|Here:|r2|m", "tool|Read the DBC|BO_ 291", "tool|Tried it|", "verifying",
          "proposal|print(1)\n|Prints one|r2|ran", "credits|3", "finished"}},
        {"a proposal alone, no credits", "OK", "success", QJsonObject{{"requestId", "r3"}, {"proposal", proposal}},
         {"verifying", "proposal|print(1)\n|Prints one|r3|ran", "finished"}},
        {"an error reply", "AI-4290", "No credits left", QJsonValue(),
         {"failed|AI-4290|No credits left"}},
        {"data that is no object", "OK", "success", QJsonValue("oops"), {"failed|SYS-0000|"}},
        {"neither text nor script", "OK", "success",
         QJsonObject{{"text", 5}, {"proposal", QJsonObject{{"code", QJsonArray{}}}}, {"remaining", 2}},
         {"failed|SYS-0000|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptAssistantSession session;
        Recorder recorder(session);
        // takeReply bypasses ask, so started is emitted by hand and every expected list is
        // prefixed with it.
        Q_EMIT session.started();
        session.takeReply(c.code, c.message, c.data);
        EXPECT_EQ(recorder.lines, QStringList{"started"} + c.expected);
        // The session is idle after every reply, whether it failed or not.
        EXPECT_FALSE(session.isBusy());
    }
}

TEST(ScriptAssistantSession, RequestsGoThroughTheTransportOneAtATime)
{
    ScriptAssistantSession session;
    Recorder recorder(session);
    session.ask("anything");
    // With no transport set, ask starts and at once fails with AUTH-1003 and the sign-in text.
    EXPECT_EQ(recorder.lines, (QStringList{"started", "failed|AUTH-1003|" + ScriptAssistantSession::signInText()}));

    QStringList sent;
    ScriptAssistantSession::Answer pending;
    // The transport keeps the request and holds on to the answer callback, so the test chooses
    // when, or whether, a reply arrives.
    session.setTransport([&](const QString& request, ScriptAssistantSession::Answer answer) {
        sent << request;
        pending = std::move(answer);
    });
    recorder.lines.clear();
    session.ask("first");
    session.ask("second while busy");
    // The second ask, made while busy, is neither sent nor signalled.
    EXPECT_EQ(sent, QStringList{"first"});
    EXPECT_TRUE(session.isBusy());
    // This reply has no requestId or model, so both fields of the text line are empty.
    pending("OK", "success", QJsonObject{{"text", "done"}});
    EXPECT_EQ(recorder.lines, (QStringList{"started", "text|done||", "finished"}));

    // A reply that comes after the user stopped is dropped, and the next request goes out.
    recorder.lines.clear();
    session.ask("third");
    // The callback for "third" is copied before stop so that it can answer after the user stopped.
    const ScriptAssistantSession::Answer late = pending;
    session.stop();
    EXPECT_FALSE(session.isBusy());
    late("OK", "success", QJsonObject{{"text", "too late"}});
    EXPECT_EQ(recorder.lines, QStringList{"started"});
    session.ask("fourth");
    // "fourth" goes out, so stop left the session free for a new request.
    EXPECT_EQ(sent, (QStringList{"first", "third", "fourth"}));
}

} // namespace
