// Reply decoding of the operations, the callback rules and the event getters.
#include "canopen/core/operations.h"

#include <gtest/gtest.h>

#include "tests/support/canopen_fakes.h"

namespace fieldbus::canopen {
namespace {

using testing::Bytes;
using testing::CoreWorld;

// Answers every result poll for `code` with `reply`.
void AnswerPoll(CoreWorld& world, uint8_t code, Bytes reply) {
    // The handler outlives this function, so the code and reply are captured by value, while the
    // world is held by reference. Setting it replaces the previous handler, which lets a test
    // change the answer between calls.
    world.transport.onSend = [&world, code, reply](uint8_t, const Bytes& p) {
        // The size check comes first because some requests are a single byte, such as 0x09 for the
        // node list.
        if (p.size() >= 2 && p[0] == 0x60 && p[1] == code) world.Reply(reply);
    };
}

TEST(SdoDecoding, AbortedReadReturnsTheAbortCode) {
    CoreWorld world;
    // Kind 0x80 in byte 3 marks an abort; the index and subindex follow, then the abort code from
    // byte 7, low byte first (0x06020000).
    AnswerPoll(world, 0x10, {0x10, 0x05, 0x00, 0x80, 0x00, 0x20, 0x01, 0x00, 0x00, 0x02, 0x06});
    uint32_t length = 0;
    uint8_t data[1024] = {};
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x2000, 1, &length, data, 1), kSdoAbort);
    // The outputs are written although the result is an error: the caller gets the abort code as 4
    // raw bytes.
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(Bytes(data, data + 4), (Bytes{0x00, 0x00, 0x02, 0x06}));
}

TEST(SdoDecoding, WriteAbortIsAnyKindWithBitSevenSet) {
    // An abort reports a response length of 4 whatever the reply holds. Here it holds 2 bytes (9
    // in all less 7 of header), which is the length given when kind 0x60 reports success.
    struct Case {
        uint8_t kind;
        Result result;
        uint16_t respLen;
    } cases[] = {{0x80, kSdoAbort, 4}, {0x81, kSdoAbort, 4}, {0xC0, kSdoAbort, 4}, {0x60, kOk, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind 0x" << std::hex << unsigned{c.kind});
        CoreWorld world;
        AnswerPoll(world, 0x11, {0x11, 0x05, 0x00, c.kind, 0x00, 0x20, 0x01, 0xA1, 0xA2});
        uint16_t respLen = 0;
        uint8_t resp[248] = {};
        const uint8_t value[] = {1, 2};
        EXPECT_EQ(SDOWriteData(*world.state, 1, 5, 0x2000, 1, 2, value, &respLen, resp, 1),
                  c.result);
        EXPECT_EQ(respLen, c.respLen);
        EXPECT_EQ(resp[0], 0xA1);
    }
}

// Reads compare the kind with 0x80 exactly, where writes test bit 7. So 0x81 is an abort for a
// write, but here it yields the one byte after the header.
TEST(SdoDecoding, ReadOfAnAbortKindOtherThan0x80IsData) {
    CoreWorld world;
    AnswerPoll(world, 0x10, {0x10, 0x05, 0x00, 0x81, 0x00, 0x20, 0x01, 0x11});
    uint32_t length = 0;
    uint8_t data[1024] = {};
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x2000, 1, &length, data, 1), kOk);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(data[0], 0x11);
}

TEST(SdoDecoding, FirmwareStatusPassesThroughAndLeavesOutputs) {
    CoreWorld world;
    AnswerPoll(world, 0x10, {0x90, 0x05, 0x00, 0x21});
    uint32_t length = 77;
    uint8_t data[1024] = {};
    EXPECT_EQ(SDOReadData(*world.state, 1, 5, 0x2000, 1, &length, data, 1), 0x21);
    EXPECT_EQ(length, 77u);
}

TEST(PdoDecoding, LastDataWithoutDataYetLeavesOutputsUntouched) {
    CoreWorld world;
    // Byte 3 says success, and 0xFF in the next byte, where the new-data flag sits, says that
    // there is no data yet.
    AnswerPoll(world, 0x38, {0x38, 0x81, 0x01, 0x00, 0xFF});
    uint8_t isNew = 9, len = 9, data[8] = {9};
    EXPECT_EQ(GetPDOLastData(*world.state, 1, 0x181, &isNew, &len, data, 1), kNoData);
    EXPECT_EQ(isNew, 9);
    EXPECT_EQ(len, 9);
    AnswerPoll(world, 0x38, {0x38, 0x81, 0x01, 0x00, 0x01, 0x10, 0x20});
    EXPECT_EQ(GetPDOLastData(*world.state, 1, 0x181, &isNew, &len, data, 1), kOk);
    EXPECT_EQ(isNew, 1);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(data[1], 0x20);
}

TEST(PdoDecoding, PdoIdListCountsTwoBytesPerCobIdWhateverTheStatus) {
    CoreWorld world;
    // This reply has no status byte: the COB-IDs start at byte 3, low byte first, so six bytes
    // give 0x205, 0x305 and 0x405. The 0x05 in byte 3 must not be taken for an error.
    AnswerPoll(world, 0x15, {0x15, 0x05, 0x00, 0x05, 0x02, 0x05, 0x03, 0x05, 0x04});
    uint8_t count = 0;
    uint16_t ids[8] = {};
    EXPECT_EQ(GetRxPDOID(*world.state, 1, 5, &count, ids, 1), kOk);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(ids[2], 0x405);
    AnswerPoll(world, 0x16, {0x96, 0x05, 0x00, 0x07});
    // The error reply is 4 bytes long, too short for a COB-ID after the 3-byte header, so this 9
    // is overwritten with 0.
    count = 9;
    EXPECT_EQ(GetTxPDOID(*world.state, 1, 5, &count, ids, 1), 7);
    EXPECT_EQ(count, 0);
}

TEST(PdoDecoding, RemoteDataIsBoundedToACanDataField) {
    CoreWorld world;
    Bytes reply{0x31, 0x81, 0x01, 0x00};
    for (int i = 0; i < 20; ++i) reply.push_back(static_cast<uint8_t>(i));
    AnswerPoll(world, 0x31, reply);
    uint8_t len = 0;
    uint8_t data[9] = {};
    // A marker just past the 8 bytes of a CAN data field shows whether the 20 bytes in the reply
    // overrun it.
    data[8] = 0xEE;
    EXPECT_EQ(PDORemote(*world.state, 1, 0x181, &len, data, 1), kOk);
    EXPECT_EQ(len, 8);
    EXPECT_EQ(data[8], 0xEE);
}

TEST(PdoDecoding, MapInfoCopiesOnlyTheEntriesTheReplyHolds) {
    CoreWorld world;
    // The reply announces 200 entries in byte 10 but ends after 8 more bytes, so the count becomes
    // 8 / 4 = 2 and the marker in the third entry stays.
    AnswerPoll(world, 0x37,
               {0x37, 0x85, 0x01, 0x00, 0x34, 0x12, 0x56, 0x78, 0xBC, 0x9A, 200, 0x08, 0x01, 0x00,
                0x60, 0x10, 0x02, 0x01, 0x60});
    uint16_t w1 = 0, w2 = 0;
    uint8_t b1 = 0, b2 = 0, count = 0;
    uint32_t entries[64] = {};
    entries[2] = 0xDEADBEEF;
    EXPECT_EQ(GetPDOMapInfo(*world.state, 1, 0x185, &w1, &b1, &b2, &w2, &count, entries, 1), kOk);
    EXPECT_EQ(w1, 0x1234);
    EXPECT_EQ(b1, 0x56);
    EXPECT_EQ(b2, 0x78);
    EXPECT_EQ(w2, 0x9ABC);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(entries[0], 0x60000108u);
    EXPECT_EQ(entries[1], 0x60010210u);
    EXPECT_EQ(entries[2], 0xDEADBEEFu);
}

TEST(PdoDecoding, MultiPdoSplitsFlagsLengthsAndData) {
    CoreWorld world;
    const uint16_t ids[] = {0x181, 0x182};
    // After the count come the flags of both PDOs, then both lengths, then the data.
    AnswerPoll(world, 0x24, {0x24, 0x00, 0x00, 2, 1, 0, 2, 1, 0xA1, 0xA2, 0xB1});
    uint8_t isNew[2] = {}, lens[2] = {}, all[16] = {};
    EXPECT_EQ(GetMultiPDOData(*world.state, 1, 2, ids, isNew, lens, all, 1), kOk);
    EXPECT_EQ(isNew[0], 1);
    EXPECT_EQ(isNew[1], 0);
    EXPECT_EQ(lens[0], 2);
    EXPECT_EQ(lens[1], 1);
    // The data is packed without gaps: the second PDO starts at offset 2, the length of the first,
    // so a reader has to add up the lengths.
    EXPECT_EQ(Bytes(all, all + 3), (Bytes{0xA1, 0xA2, 0xB1}));
}

TEST(PdoDecoding, ResumedMultiPdoTakesTheCountFromTheReplyBoundedByTheLimit) {
    CoreWorld world;
    const uint16_t ids[] = {0x181};
    uint8_t isNew[64] = {}, lens[64] = {}, all[512] = {};
    EXPECT_EQ(GetMultiPDOData(*world.state, 1, 1, ids, isNew, lens, all, 0), kSent);
    Bytes reply{0x24, 0x00, 0x00, 200};  // announces far more PDOs than were asked for
    // Filling with 0x01 makes a write past the limit show, since the arrays start at zero and are
    // larger than 25 entries.
    reply.resize(200, 0x01);
    world.Reply(reply);
    EXPECT_EQ(GetMultiPDOData(*world.state, 1, 1, ids, isNew, lens, all, 0), kOk);
    EXPECT_EQ(isNew[25], 0);  // nothing beyond the serial limit of 25 was written
    EXPECT_EQ(lens[25], 0);
}

TEST(SyncEmcyDecoding, CyclicSyncInfoIsWrittenWhateverTheStatus) {
    CoreWorld world;
    Bytes reply{0x20, 0x00, 0x00};
    for (uint8_t i = 0; i < 5; ++i) {
        // Each 8-byte record holds COB-ID and period in two bytes each and the count in four, low
        // byte first. Record 2 has count bytes 2, 0, 0, 1, which read as 0x01000002.
        Bytes record{
            static_cast<uint8_t>(0x80 + i), 0, static_cast<uint8_t>(10 * i), 0, i, 0, 0, 1};
        reply.insert(reply.end(), record.begin(), record.end());
    }
    AnswerPoll(world, 0x20, reply);
    uint16_t cob[5] = {}, period[5] = {};
    uint32_t count[5] = {};
    EXPECT_EQ(GetCyclicSYNCInfo(*world.state, 1, cob, period, count, 1), kOk);
    EXPECT_EQ(cob[4], 0x84);
    EXPECT_EQ(period[3], 30);
    EXPECT_EQ(count[2], 0x01000002u);

    AnswerPoll(world, 0x20, {0xA0, 0x00, 0x00, 0x09});
    // The error reply holds no records, yet the outputs are cleared, so values from the first call
    // do not survive a failure.
    EXPECT_EQ(GetCyclicSYNCInfo(*world.state, 1, cob, period, count, 1), 9);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(cob[i] | period[i] | count[i], 0u);
}

void NoOp() {}

TEST(SyncEmcyDecoding, LastEmcyIsNeverNewWhileAnEmcyCallbackIsInstalled) {
    CoreWorld world;
    AnswerPoll(world, 0x1B, {0x1B, 0x05, 0x00, 0x01, 1, 2, 3, 4, 5, 6, 7, 8});
    uint8_t isNew = 0, emcy[8] = {};
    EXPECT_EQ(ReadLastEMCY(*world.state, 1, 5, &isNew, emcy, 1), kOk);
    EXPECT_EQ(isNew, 1);
    EXPECT_EQ(emcy[7], 8);
    ASSERT_EQ(InstallEMCYISR(*world.state, 1, &NoOp), kOk);
    EXPECT_EQ(ReadLastEMCY(*world.state, 1, 5, &isNew, emcy, 1), kOk);
    // The reply still says 1; the installed callback alone turns the flag to 0. What the callback
    // does plays no part.
    EXPECT_EQ(isNew, 0);
    AnswerPoll(world, 0x1B, {0x1B, 0x05, 0x00, 0xFF});
    EXPECT_EQ(ReadLastEMCY(*world.state, 1, 5, &isNew, emcy, 1), kNoData);
}

void First() {}
void Second() {}

TEST(Callbacks, AnInstalledCallbackIsKeptUntilRemoved) {
    CoreWorld world;
    EXPECT_EQ(InstallEMCYISR(*world.state, 1, &First), kOk);
    // The second install reports success but leaves the first callback in place; replacing one
    // takes a remove in between.
    EXPECT_EQ(InstallEMCYISR(*world.state, 1, &Second), kOk);
    EXPECT_EQ(world.state->Callback(EventKind::Emcy, 0).load(), &First);
    EXPECT_EQ(RemoveEMCYISR(*world.state, 1), kOk);
    EXPECT_EQ(InstallEMCYISR(*world.state, 1, &Second), kOk);
    EXPECT_EQ(world.state->Callback(EventKind::Emcy, 0).load(), &Second);
}

TEST(Callbacks, ResponderKindsNeedAMasterNodeId) {
    CoreWorld world;
    // Node ID 0 is distinct from kNoMasterNode: the interface still counts as initialised, and the
    // NMT error callback below can be installed.
    world.state->MasterNodeId(0).store(0);
    using Install = Result (*)(MasterState&, uint8_t, FieldbusCallback);
    using Remove = Result (*)(MasterState&, uint8_t);
    const std::pair<Install, Remove> responder[] = {{InstallReadSDOISR, RemoveReadSDOISR},
                                                    {InstallWriteSDOISR, RemoveWriteSDOISR},
                                                    {InstallRxPDOISR, RemoveRxPDOISR},
                                                    {InstallRemotePDOISR, RemoveRemotePDOISR}};
    for (auto [install, remove] : responder) {
        EXPECT_EQ(install(*world.state, 1, &First), kMasterNodeZero);
        EXPECT_EQ(remove(*world.state, 1), kMasterNodeZero);
    }
    EXPECT_EQ(InstallNMTErrISR(*world.state, 1, &First), kOk);
    EXPECT_EQ(InstallEMCYISR(*world.state, 0, &First), kInvalidPort);
    EXPECT_EQ(InstallEMCYISR(*world.state, 3, &First), kNotInitialised);
}

TEST(EventGetters, EventOfAClosedInterfaceIsConsumedAndReportsNoData) {
    CoreWorld world;
    // Two events are queued, so the second can show that the failed get took the first off the
    // queue.
    world.Reply({0x40, 0, 0, 0x10, 0x05, 0x01});
    world.Reply({0x40, 0, 0, 0x10, 0x06, 0x02});
    world.transport.open[0] = false;
    uint8_t ifNo = 0xEE, node = 0, code = 0;
    EXPECT_EQ(GetNMTError(*world.state, &ifNo, &node, &code), kNoData);
    // The record's fields are written; only its interface number cannot be given.
    EXPECT_EQ(node, 5);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ifNo, 0xEE);
    world.transport.open[0] = true;
    EXPECT_EQ(GetNMTError(*world.state, &ifNo, &node, &code), kOk);
    EXPECT_EQ(node, 6);
    EXPECT_EQ(GetNMTError(*world.state, &ifNo, &node, &code), kNoData);
}

TEST(MasterAnswers, ReadAnswerOfMoreThanFourBytesIsRefusedUnsent) {
    CoreWorld world;
    const uint8_t value[5] = {};
    EXPECT_EQ(ResponseMasterSDO(*world.state, 1, 0, 0x2000, 0, 5, value), kInvalidLength);
    // A length of 0 is valid for a write acknowledgement, but the 0 before the index makes this a
    // read answer, which needs 1 to 4 bytes.
    EXPECT_EQ(ResponseMasterSDO(*world.state, 1, 0, 0x2000, 0, 0, value), kInvalidLength);
    EXPECT_TRUE(world.transport.sent.empty());
}

TEST(MasterOperations, NodeListIsCopiedWhateverTheStatusAndVersionComesFromTheBuild) {
    CoreWorld world;
    // The list starts at byte 3 with no status before it, so the 0x05 there is a node and the
    // result is still kOk.
    AnswerPoll(world, 0x09, {0x09, 0x00, 0x00, 0x05, 0x06, 0x07});
    uint8_t list[252] = {};
    EXPECT_EQ(GetNodeList(*world.state, 1, list, 1), kOk);
    EXPECT_EQ(Bytes(list, list + 3), (Bytes{5, 6, 7}));
    EXPECT_EQ(GetVersion(*world.state), 200);
    CoreWorld pci(kPciTraits);
    EXPECT_EQ(GetVersion(*pci.state), 202);
}

}  // namespace
}  // namespace fieldbus::canopen
