#include "tests/calder/fake_libraries.h"

#include <algorithm>
#include <cstring>

namespace calder_test {

using namespace fieldbus::calder;

FakeWorld& Fake() {
    static FakeWorld world;
    return world;
}

void ResetFake() {
    Fake() = FakeWorld{};
}

void Answer(const std::string& name, std::vector<uint16_t> codes) {
    auto& q = Fake().results[name];
    q.insert(q.end(), codes.begin(), codes.end());
}

std::vector<std::string> CallsOf(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& c : Fake().calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

namespace {

template <typename... Args>
uint16_t Call(const std::string& name, Args... args) {
    std::string line = name;
    ((line += " " + std::to_string(static_cast<unsigned long long>(args))), ...);
    Fake().calls.push_back(line);
    auto& q = Fake().results[name];
    if (q.empty()) return 0;
    const uint16_t r = q.front();
    q.pop_front();
    return r;
}

void CopyRead(uint8_t* data, size_t capacity) {
    std::copy_n(Fake().readData.begin(), std::min(capacity, Fake().readData.size()), data);
}

// DeviceNet
uint16_t FIELDBUS_CALL DnActive(uint8_t b) {
    return Call("ActiveModule", b);
}
uint16_t FIELDBUS_CALL DnClose(uint8_t b) {
    return Call("CloseModule", b);
}
uint16_t FIELDBUS_CALL DnStatus(uint8_t b) {
    return Call("GetMasterStatus", b);
}
uint16_t FIELDBUS_CALL DnStart(uint8_t b) {
    return Call("StartAllDevice", b);
}
uint16_t FIELDBUS_CALL DnRead(uint8_t b, uint8_t mac, uint8_t type, uint16_t* len, uint8_t* d) {
    const uint16_t r = Call("ReadInputData", b, mac, type);
    CopyRead(d, 513);
    *len = Fake().readLength;
    return r;
}
uint16_t FIELDBUS_CALL DnWrite(uint8_t b, uint8_t mac, uint8_t type, uint16_t len,
                               const uint8_t* d) {
    Fake().lastWritten.assign(d, d + len);
    return Call("WriteOutputData", b, mac, type, len);
}
uint16_t FIELDBUS_CALL DnReadback(uint8_t b, uint8_t mac, uint8_t type, uint16_t* len, uint8_t* d) {
    const uint16_t r = Call("ReadbackOutputData", b, mac, type);
    CopyRead(d, 513);
    *len = Fake().readLength;
    return r;
}
void Sleep(uint32_t ms) {
    Fake().sleptMs += ms;
}

// CANopen
uint16_t FIELDBUS_CALL CoInit(uint8_t b, uint8_t node, uint8_t baud, uint8_t block) {
    return Call("InitMaster", b, node, baud, block);
}
uint16_t FIELDBUS_CALL CoShutdown(uint8_t b) {
    return Call("ShutdownMaster", b);
}
uint16_t FIELDBUS_CALL CoAddNode(uint8_t b, uint8_t node, uint8_t mode, uint16_t v1, uint16_t v2,
                                 uint8_t block) {
    return Call("AddNode", b, node, mode, v1, v2, block);
}
uint16_t FIELDBUS_CALL CoNmt(uint8_t b, uint8_t node, uint8_t state, uint8_t block) {
    return Call("NMTChangeState", b, node, state, block);
}
uint16_t FIELDBUS_CALL CoSdoRead(uint8_t b, uint8_t node, uint16_t index, uint8_t sub,
                                 uint32_t* len, uint8_t* d, uint8_t block) {
    const uint16_t r = Call("SDOReadData", b, node, index, sub, block);
    CopyRead(d, 1023);
    *len = Fake().readLength;
    return r;
}
uint16_t FIELDBUS_CALL CoSdoWrite(uint8_t b, uint8_t node, uint16_t index, uint8_t sub,
                                  uint32_t len, const uint8_t* d, uint16_t* respLen, uint8_t*,
                                  uint8_t block) {
    Fake().lastWritten.assign(d, d + len);
    *respLen = 0;
    return Call("SDOWriteData", b, node, index, sub, len, block);
}
uint16_t FIELDBUS_CALL CoPdoWrite(uint8_t b, uint16_t cob, uint8_t param, uint8_t len,
                                  const uint8_t* d, uint8_t block) {
    Fake().lastWritten.assign(d, d + len);
    return Call("PDOWrite", b, cob, param, len, block);
}
uint16_t FIELDBUS_CALL CoPdoRemote(uint8_t b, uint16_t cob, uint8_t* len, uint8_t* d,
                                   uint8_t block) {
    const uint16_t r = Call("PDORemote", b, cob, block);
    CopyRead(d, 8);
    *len = static_cast<uint8_t>(Fake().readLength);
    return r;
}
uint16_t FIELDBUS_CALL CoInstall(uint8_t b, uint8_t node, uint16_t cob, uint8_t rxTx,
                                 uint16_t pdoNo, uint8_t txType, uint16_t timer, uint8_t count,
                                 const uint32_t* entries, uint8_t block) {
    return Call("InstallPDO_List", b, node, cob, rxTx, pdoNo, txType, timer, count, entries[0],
                block);
}

// Power meter
uint16_t FIELDBUS_CALL PmActive(uint8_t b) {
    return Call("ActiveBoard", b);
}
uint16_t FIELDBUS_CALL PmStart(uint8_t b) {
    return Call("StartAutoResp", b);
}
uint16_t FIELDBUS_CALL PmClose(uint8_t b) {
    return Call("CloseBoard", b);
}
uint16_t FIELDBUS_CALL PmCan(uint8_t b, uint8_t* s) {
    *s = Fake().canStatus;
    return Call("GetCANStatus", b);
}
uint16_t FIELDBUS_CALL PmMeter(uint8_t b, uint8_t m, uint8_t* s) {
    *s = Fake().meterStatus;
    return Call("GetPowerMeterStatus", b, m);
}
uint16_t FIELDBUS_CALL PmRead(uint8_t b, uint8_t m, uint16_t i, float* v) {
    *v = Fake().meterValue;
    return Call("ReadData", b, m, i);
}

// PCI CAN (one set for both libraries; the journal tells the steps apart)
uint16_t FIELDBUS_CALL PciOpen(uint8_t b) {
    return Call("OpenBoard", b);
}
uint16_t FIELDBUS_CALL PciClose(uint8_t b) {
    return Call("CloseBoard", b);
}
uint16_t FIELDBUS_CALL PciReset(uint8_t b, uint8_t p) {
    return Call("ResetPort", b, p);
}
uint16_t FIELDBUS_CALL PciClear(uint8_t b, uint8_t p) {
    return Call("ClearPort", b, p);
}
uint16_t FIELDBUS_CALL PciConfigure(uint8_t b, uint8_t p, const uint8_t* record) {
    Fake().lastRecord.assign(record, record + 11);
    return Call("ConfigurePort", b, p);
}
uint16_t FIELDBUS_CALL PciStart(uint8_t b, uint8_t p) {
    return Call("StartPort", b, p);
}
uint16_t FIELDBUS_CALL PciEnable(uint8_t b) {
    return Call("EnableBoard", b);
}
uint32_t FIELDBUS_CALL PciWaiting(uint8_t b, uint8_t p) {
    Call("WaitingFrames", b, p);
    return Fake().waitingFrames;
}
uint16_t FIELDBUS_CALL PciReceive(uint8_t b, uint8_t p, uint8_t* format, uint32_t* id,
                                  uint8_t* remote, uint8_t* len, uint8_t* d, uint32_t* w1,
                                  uint32_t* w2) {
    *format = 0;
    *id = 0x321;
    *remote = 0;
    *len = 3;
    std::memset(d, 0, 8);
    d[0] = 1;
    d[1] = 2;
    d[2] = 3;
    *w1 = 11;
    *w2 = 22;
    return Call("ReceiveFrame", b, p);
}
uint16_t FIELDBUS_CALL PciSend(uint8_t b, uint8_t p, uint8_t format, uint32_t id, uint8_t remote,
                               uint8_t len, const uint8_t* d) {
    Fake().lastWritten.assign(d, d + len);
    return Call("SendFrame", b, p, format, id, remote, len);
}

// Serial port
uint16_t FIELDBUS_CALL SpOpen(uint8_t p, uint32_t baud, uint8_t bits, uint8_t parity,
                              uint8_t stop) {
    return Call("Open_Com", p, baud, bits, parity, stop);
}
uint16_t FIELDBUS_CALL SpClose(uint8_t p) {
    return Call("Close_Com", p);
}
uint16_t FIELDBUS_CALL SpSend(uint8_t p, const uint8_t* d, uint32_t n) {
    Fake().lastWritten.assign(d, d + n);
    return Call("Send_Binary", p, n);
}
uint16_t FIELDBUS_CALL SpLine(uint8_t p, char* buffer, uint32_t timeout, uint32_t capacity,
                              uint32_t* received) {
    const uint16_t r = Call("Receive_Line", p, timeout, capacity);
    std::string line;
    if (!Fake().receivedLines.empty()) {
        line = Fake().receivedLines.front();
        Fake().receivedLines.erase(Fake().receivedLines.begin());
    }
    std::strncpy(buffer, line.c_str(), 255);
    *received = static_cast<uint32_t>(line.size());
    return r;
}
uint32_t FIELDBUS_CALL SpWaiting(uint8_t p) {
    Call("DataSizeInCom", p);
    return Fake().receivedLines.empty() ? 0 : 1;
}

// Brisa
uint16_t BrInit(uint8_t b) {
    return Call("InitDLL", b);
}
uint16_t BrOpen(uint8_t b, const BrisaCanConfigValues& c) {
    return Call("Open", b, c.board, c.portCount, c.bitRate1, c.bitRate2);
}
uint16_t BrClose(uint8_t b) {
    return Call("Close", b);
}
uint16_t BrSend(uint8_t b, uint8_t p, const BrisaMessageValues& m) {
    Fake().lastWritten.assign(m.data, m.data + 8);
    return Call("Send", b, p, m.idFormat, m.remote, m.length, m.id);
}
uint16_t BrReceive(uint8_t b, uint8_t p, BrisaMessageValues& m) {
    m.id = 0x55;
    m.length = 1;
    m.data[0] = 0x99;
    m.word1 = 5;
    m.word2 = 6;
    return Call("Receive", b, p);
}
uint16_t BrWaiting(uint8_t b, uint8_t p, uint32_t* count) {
    *count = Fake().waitingFrames;
    return Call("WaitingCount", b, p);
}

}  // namespace

Libraries FakeLibraries() {
    Libraries l;
    l.tessel = {DnActive, DnClose, DnStatus, DnStart, DnRead, DnWrite, DnReadback, Sleep};
    l.orrin = l.tessel;
    l.marlow = {CoInit,     CoShutdown, CoAddNode,   CoNmt,    CoSdoRead,
                CoSdoWrite, CoPdoWrite, CoPdoRemote, CoInstall};
    l.pellam = l.marlow;
    l.serial = {SpOpen, SpClose, SpSend, SpLine, SpWaiting, Sleep};
    l.powerMeter = {PmActive, PmStart, PmClose, PmCan, PmMeter, PmRead};
    l.vantor = {PciOpen,  PciClose,  PciReset,   PciClear,   PciConfigure,
                PciStart, PciEnable, PciWaiting, PciReceive, PciSend};
    l.kestrel = {PciOpen, PciClose, PciReset,   nullptr,    PciConfigure,
                 nullptr, nullptr,  PciWaiting, PciReceive, PciSend};
    l.brisa = {BrInit, BrOpen, BrClose, BrSend, BrReceive, BrWaiting};
    return l;
}

}  // namespace calder_test
