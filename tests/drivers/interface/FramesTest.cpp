/*
 * Checks the frame types' constructors, cloneMessage and run-time type checks. Each test builds
 * frames directly and compares their fields. expectBase compares the shared base fields in one
 * call, with the payload checked by size only.
 */
#include "drivers/interface/BaseMessage.h"
#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Drivers;

namespace {

// Expected values for expectBase, in the order the cases list them.
struct BaseFields {
    uint32_t id;
    uint8_t channel;
    size_t dataSize;
    uint8_t type;
    bool isExtended, isRemote, isError, isTx;
};

void expectBase(const BaseMessage& m, const BaseFields& f)
{
    EXPECT_EQ(m.id, f.id);
    EXPECT_EQ(m.channel, f.channel);
    EXPECT_EQ(m.data.size(), f.dataSize);
    EXPECT_EQ(m.type, f.type);
    EXPECT_EQ(m.isExtended, f.isExtended);
    EXPECT_EQ(m.isRemote, f.isRemote);
    EXPECT_EQ(m.isError, f.isError);
    EXPECT_EQ(m.isTx, f.isTx);
}

} // namespace

// Expected type codes are 255 for a bare BaseMessage, 0 for classic CAN, 2 for CAN built with the
// FD argument true, and 5 for LIN. Timestamps are bracketed by two steadyNowNs readings, so every
// constructor must stamp from that clock.
TEST(DriverFrames, ConstructorsSetTypeFlagsAndPresets)
{
    const int64_t before = steadyNowNs();

    BaseMessage base;
    expectBase(base, {0, 0, 0, 255, false, false, false, false});

    CANMessage can;
    expectBase(can, {0, 0, 0, 0, false, false, false, false});
    EXPECT_FALSE(can.isFD || can.isBRS || can.isESI || can.isErrorFrame || can.reservedFlag);

    // The last argument true sets isFD and type 2, but none of the other FD flags.
    CANMessage fd(0x123, 1, {}, true);
    expectBase(fd, {0x123, 1, 0, 2, false, false, false, false});
    EXPECT_TRUE(fd.isFD);
    EXPECT_FALSE(fd.isBRS || fd.isESI || fd.isErrorFrame || fd.reservedFlag);

    CANMessage classic(0x7FF, 0, {1, 2, 3}, false);
    expectBase(classic, {0x7FF, 0, 3, 0, false, false, false, false});
    EXPECT_FALSE(classic.isFD);

    LINMessage linDefault;
    LINMessage lin(0x3C, 1, {9, 8});
    expectBase(linDefault, {0, 0, 0, 5, false, false, false, false});
    expectBase(lin, {0x3C, 1, 2, 5, false, false, false, false});
    // Both LIN constructors give the same presets, e.g. reservedByte 13 and enhancedChecksum true.
    for (const LINMessage* m : {&linDefault, &lin}) {
        EXPECT_EQ(m->checksum, 0);
        EXPECT_FALSE(m->checksumValid);
        EXPECT_TRUE(m->isPublisher);
        EXPECT_EQ(m->reservedByte, 13);
        EXPECT_TRUE(m->enhancedChecksum);
        EXPECT_FALSE(m->noResponse);
        EXPECT_EQ(m->baudRate, 0u);
    }

    const int64_t after = steadyNowNs();
    // The casts give the braced list one element type so it can form a std::initializer_list.
    for (const BaseMessage* m : {static_cast<const BaseMessage*>(&base), static_cast<const BaseMessage*>(&fd),
                                 static_cast<const BaseMessage*>(&lin)}) {
        EXPECT_GE(m->timestamp, before);
        EXPECT_LE(m->timestamp, after);
    }
}

TEST(DriverFrames, CloneKeepsDynamicTypeAndEveryField)
{
    // Every flag is flipped from its default and the timestamp is fixed, so a clone that dropped
    // or reset any field would differ.
    auto can = std::make_shared<CANMessage>(0x18DAF110, 3, std::vector<uint8_t>(64, 0xA5), true);
    can->isExtended = true;
    can->isRemote = true;
    can->isError = true;
    can->isTx = true;
    can->isErrorFrame = true;
    can->reservedFlag = true;
    can->isBRS = true;
    can->isESI = true;
    can->timestamp = 42;

    auto lin = std::make_shared<LINMessage>(0x21, 1, std::vector<uint8_t>{1, 2, 3, 4});
    lin->checksum = 0x5A;
    lin->checksumValid = true;
    lin->isPublisher = false;
    lin->reservedByte = 99;
    lin->enhancedChecksum = false;
    lin->noResponse = true;
    lin->baudRate = 19200;
    lin->timestamp = 43;

    auto base = std::make_shared<BaseMessage>();
    base->id = 7;
    base->data = {1};
    base->timestamp = 44;

    auto canCopy = std::dynamic_pointer_cast<CANMessage>(cloneMessage(*can));
    ASSERT_TRUE(canCopy);
    // The clone is a new object, not the same pointer.
    EXPECT_NE(canCopy.get(), can.get());
    EXPECT_EQ(canCopy->id, can->id);
    EXPECT_EQ(canCopy->channel, can->channel);
    EXPECT_EQ(canCopy->data, can->data);
    // Type stays 2 because of the FD constructor argument.
    EXPECT_EQ(canCopy->type, 2);
    EXPECT_EQ(canCopy->timestamp, 42);
    EXPECT_TRUE(canCopy->isExtended && canCopy->isRemote && canCopy->isError && canCopy->isTx);
    EXPECT_TRUE(canCopy->isErrorFrame && canCopy->reservedFlag && canCopy->isFD && canCopy->isBRS && canCopy->isESI);

    auto linCopy = std::dynamic_pointer_cast<LINMessage>(cloneMessage(*lin));
    ASSERT_TRUE(linCopy);
    EXPECT_EQ(linCopy->id, 0x21u);
    EXPECT_EQ(linCopy->channel, 1);
    EXPECT_EQ(linCopy->data, lin->data);
    EXPECT_EQ(linCopy->timestamp, 43);
    EXPECT_EQ(linCopy->checksum, 0x5A);
    EXPECT_TRUE(linCopy->checksumValid);
    EXPECT_FALSE(linCopy->isPublisher);
    EXPECT_EQ(linCopy->reservedByte, 99);
    EXPECT_FALSE(linCopy->enhancedChecksum);
    EXPECT_TRUE(linCopy->noResponse);
    EXPECT_EQ(linCopy->baudRate, 19200u);

    auto baseCopy = cloneMessage(*base);
    // A BaseMessage clone must stay a plain BaseMessage and not become either subtype.
    EXPECT_FALSE(std::dynamic_pointer_cast<CANMessage>(baseCopy));
    EXPECT_FALSE(std::dynamic_pointer_cast<LINMessage>(baseCopy));
    EXPECT_EQ(baseCopy->id, 7u);
    EXPECT_EQ(baseCopy->timestamp, 44);
    EXPECT_EQ(baseCopy->type, 255);

    // The copy is independent: changing it leaves the original alone.
    canCopy->data[0] = 0;
    canCopy->isTx = false;
    EXPECT_EQ(can->data[0], 0xA5);
    EXPECT_TRUE(can->isTx);
}

// Each frame casts only to its own kind; the other cast gives a null pointer.
TEST(DriverFrames, DowncastTellsTheKindApart)
{
    std::shared_ptr<BaseMessage> lin = std::make_shared<LINMessage>(1, 0, std::vector<uint8_t>{});
    std::shared_ptr<BaseMessage> can = std::make_shared<CANMessage>();
    EXPECT_FALSE(std::dynamic_pointer_cast<CANMessage>(lin));
    EXPECT_TRUE(std::dynamic_pointer_cast<LINMessage>(lin));
    EXPECT_FALSE(std::dynamic_pointer_cast<LINMessage>(can));
    EXPECT_TRUE(std::dynamic_pointer_cast<CANMessage>(can));
}
