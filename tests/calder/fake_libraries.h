// Board libraries in memory for driver tests: every call is journaled as "Name a b c" and answers
// 0 unless a test queued other results for that name; the reads give data a test set up.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "hmidriver/libraries.h"

namespace calder_test {

struct FakeWorld {
    std::vector<std::string> calls;
    std::map<std::string, std::deque<uint16_t>> results;  // by name, used up in order
    std::vector<uint8_t> readData;                        // DeviceNet, CANopen and PDO reads
    uint16_t readLength = 0;
    uint8_t canStatus = 0;
    uint8_t meterStatus = 0;
    float meterValue = 0;
    uint32_t waitingFrames = 0;
    std::vector<std::string> receivedLines;  // serial converter replies, oldest first
    std::vector<uint8_t> lastWritten;        // data of the last write call
    std::vector<uint8_t> lastRecord;         // the last port configuration record
    uint32_t sleptMs = 0;
};

// The one fake world (function pointers carry no state); cleared by Reset.
FakeWorld& Fake();
void ResetFake();
// Queues results for the next calls of `name`.
void Answer(const std::string& name, std::vector<uint16_t> codes);
// Calls whose names start with `prefix`, in order.
std::vector<std::string> CallsOf(const std::string& prefix);

fieldbus::calder::Libraries FakeLibraries();

}  // namespace calder_test
