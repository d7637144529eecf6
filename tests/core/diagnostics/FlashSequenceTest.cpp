/*
 * Checks FlashSequence's JSON form. fromJson fills a missing key, or one of the wrong JSON type,
 * with its default, keeps only the low bits of numbers for each field, clamps the address and
 * length byte counts to 1..4, and reads custom steps with named stages. toJson writes every
 * setting, so a sequence round-trips unchanged.
 */
#include "core/diagnostics/FlashSequence.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using Core::Diagnostics::FlashCustomStep;
using Core::Diagnostics::FlashSequence;

namespace {

QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(FlashSequence, EmptyObjectGivesDefaultsAndDefaultsRoundTrip)
{
    const FlashSequence defaults;
    EXPECT_EQ(FlashSequence::fromJson(QJsonObject()), defaults);
    EXPECT_EQ(FlashSequence::fromJson(defaults.toJson()), defaults);
    EXPECT_EQ(defaults.toJson().value("eraseRid").toInt(), 0xFF00);
    // 20 keys: the 19 settings set in EveryFieldRoundTrips plus customSteps.
    EXPECT_EQ(defaults.toJson().keys().size(), 20);
}

TEST(FlashSequence, EveryFieldRoundTrips)
{
    FlashSequence s;
    s.extendedSession = false;
    s.preCheck = true;
    s.preCheckRid = 0x1234;
    s.disableDtc = false;
    s.disableComm = false;
    s.security = false;
    s.securityLevel = 0x11;
    s.erase = false;
    s.eraseRid = 0xAB01;
    s.addressBytes = 3;
    s.lengthBytes = 2;
    s.dataFormat = 0x11;
    s.maxBlockLength = 4095;
    s.blockRetries = 7;
    s.check = false;
    s.checkRid = 0x0202;
    s.checkCrc = false;
    s.reset = false;
    s.restoreComm = false;
    for (int stage = 0; stage < 4; ++stage)
        s.customSteps.append(FlashCustomStep{stage, QStringLiteral("31 01 %1").arg(stage), stage % 2 == 0, stage > 1});
    const QJsonObject json = s.toJson();
    EXPECT_EQ(FlashSequence::fromJson(json), s);
    const QJsonArray steps = json.value("customSteps").toArray();
    ASSERT_EQ(steps.size(), 4);
    // Stages are written as names, in the order of their numbers 0 to 3.
    const char* keys[] = {"beforeProgramming", "afterSecurity", "afterDownload", "end"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(steps[i].toObject().value("stage").toString(), keys[i]);
}

TEST(FlashSequence, NumbersKeepTheirLowBitsAndByteCountsAreClamped)
{
    struct Case {
        const char* json;
        uint8_t addressBytes;
        uint8_t lengthBytes;
        uint8_t securityLevel;
        uint16_t eraseRid;
    };
    // The defaults are 4, 4, 0x01 and 0xFF00. Low bits are taken before clamping: 260 keeps 4,
    // while 256 keeps 0 and is clamped to 1. -1 becomes 0xFF and clamps to 4, but fits eraseRid as
    // 0xFFFF. 3.9 truncates to 3, and strings, booleans and 1e300 keep the default.
    const Case cases[] = {
        {R"({"addressBytes":0,"lengthBytes":7})", 1, 4, 0x01, 0xFF00},
        {R"({"addressBytes":260,"lengthBytes":256})", 4, 1, 0x01, 0xFF00},
        {R"({"addressBytes":2,"lengthBytes":3})", 2, 3, 0x01, 0xFF00},
        {R"({"addressBytes":"2","securityLevel":257})", 4, 4, 0x01, 0xFF00},
        {R"({"eraseRid":"FF00","securityLevel":17})", 4, 4, 0x11, 0xFF00},
        {R"({"eraseRid":65537,"securityLevel":3.9})", 4, 4, 0x03, 0x0001},
        {R"({"eraseRid":-1,"addressBytes":-1})", 4, 4, 0x01, 0xFFFF},
        {R"({"eraseRid":1e300,"securityLevel":true})", 4, 4, 0x01, 0xFF00},
    };
    for (const Case& c : cases) {
        const FlashSequence s = FlashSequence::fromJson(parse(c.json));
        EXPECT_EQ(s.addressBytes, c.addressBytes) << c.json;
        EXPECT_EQ(s.lengthBytes, c.lengthBytes) << c.json;
        EXPECT_EQ(s.securityLevel, c.securityLevel) << c.json;
        EXPECT_EQ(s.eraseRid, c.eraseRid) << c.json;
    }
}

TEST(FlashSequence, BooleansOfAnotherTypeKeepTheirDefaults)
{
    // The number 0 and the string "true" are ignored, so only reset, a real JSON boolean, changes.
    const FlashSequence s = FlashSequence::fromJson(parse(R"({"extendedSession":0,"preCheck":"true","reset":false})"));
    EXPECT_TRUE(s.extendedSession);
    EXPECT_FALSE(s.preCheck);
    EXPECT_FALSE(s.reset);
}

TEST(FlashSequence, CustomStepsAreReadInOrderWithUnknownStagesAfterSecurity)
{
    const FlashSequence s = FlashSequence::fromJson(parse(R"({"customSteps":[
        {"stage":"beforeProgramming","request":"22 F1 90","functional":true},
        {"stage":"AfterDownload","request":"3E 00"},
        {"request":"10 02","ignoreNegative":true},
        {"stage":"afterDownload"},
        {"stage":"end","functional":"yes"},
        17
    ]})"));
    struct Expected {
        int stage;
        const char* request;
        bool functional;
        bool ignoreNegative;
    };
    // Stage names are case-sensitive: "AfterDownload", a missing stage and the non-object entry
    // all fall back to stage 1, afterSecurity. A missing request reads as empty, "yes" is not a
    // boolean, and entry 17 still yields a step.
    const Expected expected[] = {
        {0, "22 F1 90", true, false}, {1, "3E 00", false, false}, {1, "10 02", false, true},
        {2, "", false, false},        {3, "", false, false},      {1, "", false, false},
    };
    ASSERT_EQ(s.customSteps.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s.customSteps[i].stage, expected[i].stage) << i;
        EXPECT_EQ(s.customSteps[i].request, expected[i].request) << i;
        EXPECT_EQ(s.customSteps[i].functional, expected[i].functional) << i;
        EXPECT_EQ(s.customSteps[i].ignoreNegative, expected[i].ignoreNegative) << i;
    }
}

} // namespace
