// libCalder.so's C boundary: the nine functions, their texts and codes, and runtime texts that
// are too long, malformed or missing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Calder.h"
#include "platform/kestrelu_pm.h"

namespace {

TEST(CalderExports, FinishBeforeAnyHeaderFailsWith33) {
    CalderValueRecord record{};
    int32_t error = 0;
    EXPECT_EQ(UDrvReadGroupFinish(&record, 1, &error), 0);
    EXPECT_EQ(error, CALDER_ERR_NO_VALUE_KIND);
}

TEST(CalderExports, OpenGivesTheVersionText) {
    char version[64];
    std::memset(version, 'x', sizeof version);
    int32_t error = -1;
    EXPECT_EQ(UDrvOpen(7, 8, version, &error), 1);
    EXPECT_EQ(error, 0);
    EXPECT_STREQ(version, "v1.02 (Varnholt CAN Series Driver)");
    EXPECT_EQ(version[CALDER_VERSION_SIZE], 'x');  // nothing written past the terminator
    EXPECT_EQ(UDrvOpen(0, 0, nullptr, nullptr), 1);
    EXPECT_EQ(UDrvClose(), 1);
    EXPECT_EQ(UDrvWriteItemFinish(&error), 1);
    EXPECT_EQ(error, 0);
}

TEST(CalderExports, UnknownHeadersAreRewrittenAndRefused) {
    char header[100] = "Nothing:3:4";
    EXPECT_EQ(UDrvGetType(header), CALDER_KIND_REAL);
    EXPECT_EQ(UDrvValidHeader(header), 0);
    EXPECT_STREQ(header, "KestrelPM:15");

    char accepted[100] = "SableW:1";
    EXPECT_EQ(UDrvValidHeader(accepted), 0);
    EXPECT_STREQ(accepted, "SableW:1");
    char known[100] = "Vantor4:1:4_0_031Ch_125f:0hFFFFFFFFh";
    EXPECT_EQ(UDrvValidHeader(known), 0);
    EXPECT_STREQ(known, "Vantor4:1:4_0_031Ch_125f:0hFFFFFFFFh");
    EXPECT_EQ(UDrvGetType(known), CALDER_KIND_TEXT);
    char marlow[100] = "Marlow:3";
    EXPECT_EQ(UDrvGetType(marlow), CALDER_KIND_INTEGER);

    UDrvOpen(0, 0, nullptr, nullptr);
    char address[52] = "1:0:0";
    char* addresses[] = {address};
    int32_t error = 0;
    EXPECT_EQ(UDrvReadGroupStart(0, accepted, addresses, 1, &error), 0);
    EXPECT_EQ(error, CALDER_ERR_UNKNOWN_BOARD);
    char unknown[100] = "Nothing:3";
    CalderValueRecord value{};
    value.kind = CALDER_KIND_INTEGER;
    EXPECT_EQ(UDrvWriteItemStart(0, unknown, address, &value, &error), 0);
    EXPECT_EQ(error, CALDER_ERR_UNKNOWN_BOARD);
    // The value kind of an unknown header is real.
    CalderValueRecord records[2];
    EXPECT_EQ(UDrvReadGroupFinish(records, 2, &error), 1);
    EXPECT_EQ(records[1].kind, CALDER_KIND_REAL);
}

TEST(CalderExports, ABlankAddressBecomesTheDefaultOne) {
    char blank[52] = " ";
    EXPECT_EQ(UDrvValidAddress(0, blank), 0);
    EXPECT_STREQ(blank, "1:0:0");
    char other[52] = "  ";
    EXPECT_EQ(UDrvValidAddress(0, other), 0);
    EXPECT_STREQ(other, "  ");
    char empty[52] = "";
    EXPECT_EQ(UDrvValidAddress(0, empty), 0);
    EXPECT_STREQ(empty, "");
}

TEST(CalderExports, NullPointersAreRefusedWithTheirCode) {
    UDrvOpen(0, 0, nullptr, nullptr);
    int32_t error = 0;
    EXPECT_EQ(UDrvReadGroupStart(0, nullptr, nullptr, 1, &error), 0);
    EXPECT_EQ(error, CALDER_ERR_ARGUMENT);
    char header[100] = "KestrelPM:1";
    EXPECT_EQ(UDrvReadGroupStart(0, header, nullptr, 2, &error), 0);
    EXPECT_EQ(error, CALDER_ERR_ARGUMENT);
    EXPECT_EQ(UDrvWriteItemStart(0, header, nullptr, nullptr, &error), 0);
    EXPECT_EQ(error, CALDER_ERR_ARGUMENT);
    EXPECT_EQ(UDrvReadGroupFinish(nullptr, 3, &error), 0);
    EXPECT_EQ(error, CALDER_ERR_ARGUMENT);
    EXPECT_EQ(UDrvGetType(nullptr), CALDER_KIND_REAL);
    EXPECT_EQ(UDrvValidHeader(nullptr), 0);
    EXPECT_EQ(UDrvValidAddress(0, nullptr), 0);
    // No items: the board is still opened (here there is none: the library's code).
    EXPECT_EQ(UDrvReadGroupStart(0, header, nullptr, 0, &error), 0);
    EXPECT_EQ(error, KESTRELPM_ERR_NO_BOARD);
}

TEST(CalderExports, OverlongAndUnterminatedTextsAreReadOnlyUpToTheirLimit) {
    UDrvOpen(0, 0, nullptr, nullptr);
    // A header of 99 characters names an unknown kind; its 100th character is never read, so
    // a header buffer without a terminator is safe.
    char header[CALDER_MAX_HEADER];
    std::memset(header, 'K', sizeof header);
    char address[CALDER_MAX_ADDRESS];
    std::memset(address, '9', sizeof address);
    char* addresses[] = {address};
    int32_t error = 0;
    EXPECT_EQ(UDrvReadGroupStart(0, header, addresses, 1, &error), 0);
    EXPECT_EQ(error, CALDER_ERR_UNKNOWN_BOARD);
    EXPECT_EQ(UDrvGetType(header), CALDER_KIND_REAL);

    // A power-meter board that is not there fails its open with the library's code; the
    // overlong, unterminated address is read up to its limit.
    char pm[100] = "KestrelPM:3:1_2_3_4_5_6_7_8_9_10_11_12_13:1h2h_3h4h_5h_6h_7h_8h_9h_Ah_Bh_Ch_Dh";
    EXPECT_EQ(UDrvReadGroupStart(0, pm, addresses, 1, &error), 0);
    EXPECT_NE(error, 0);
    CalderValueRecord value{};
    std::memset(value.value.text, 'F', sizeof value.value.text);  // no terminator
    char text[100] = "Lorca:200";
    EXPECT_EQ(UDrvWriteItemStart(0, text, address, &value, &error), 0);
}

}  // namespace
