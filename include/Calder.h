/** \file
 * Calder: the HMI/SCADA custom driver for the CAN series boards.
 *
 * The runtime loads the driver and calls its nine functions one at a time (the driver has no
 * threads and no locks). A device is named by a header text (which board), a value by an address
 * text (which value on that board). Values are read in groups and written one at a time. A board
 * opens at the first read or write that names it and stays open until UDrvClose, or until its
 * board kind closes it itself (a power-meter board whose CAN status call reports 10023 opens again
 * at the next access, with the parameters of that access's header).
 *
 * Results: UDrvOpen, UDrvClose and the read and write functions return 1 for success and 0 for
 * failure, with the code in the error out-value (0 on success); UDrvValidHeader and
 * UDrvValidAddress return 0, UDrvGetType the value kind. A null error pointer is allowed: nothing
 * is written to it. The codes are the driver's own (CALDER_ERR_ below, CALDER_METER_STATUS_BASE +
 * n) or the code of the board library, unchanged.
 *
 * Arguments that recur: a and b are the runtime's own values, not looked at; header and address
 * are the texts below (address of a write; addresses, the list of count address texts of a read
 * group); error receives the code.
 *
 * Blocking: every function returns when its work is done. A read or write waits for the board
 * library's calls (a CANopen call up to its function time-out, a DeviceNet command up to its
 * command time-out); the first use of a board opens it, which takes longest: a DeviceNet board is
 * started and given 2 s to settle, a serial CAN converter's line speed is searched.
 *
 * Threads: the driver starts no threads and takes no locks. The runtime calls it from one thread,
 * one function at a time; calls from several threads must be serialised by the caller.
 *
 * Header text: "type:board[:parameters[:filters]]", at most CALDER_MAX_HEADER characters (the
 * rest is not read). Split at ':' into at most four tokens; here and below empty pieces are
 * skipped, so "::" counts as one separator.
 *   type        a board-type name of the table below, exact and case-sensitive;
 *   board       decimal, taken modulo 256; absent: the board number of the previous header;
 *   parameters  pieces separated by '_', at most CALDER_MAX_PARAMETERS (further pieces are not
 *               read): "<hex>h" a raw value of the first at most four characters' hex digits
 *               (the register pair 0x031C is "031Ch"), "<decimal>f" a raw bit rate in kbit/s
 *               with fractions ("62.5f" is 62500 bit/s; negative reads as 0, beyond 2^31 - 1
 *               bit/s as 2^31 - 1), else a bit-rate index 0 to 8 (above 8 or negative: 8):
 *               0 none, 1 10k, 2 20k, 3 50k, 4 125k, 5 250k, 6 500k, 7 800k, 8 1M;
 *   filters     per port, pieces separated by '_' (at most CALDER_MAX_PARAMETERS ports): each
 *               split at 'h', the first piece the acceptance code, each further one the mask,
 *               in hex ("0h7FFh": code 0, mask 0x7FF). Ports without a group accept all (code
 *               0, mask 0xFFFFFFFF).
 * Parameters and filters are read only while the board is not open: an open board keeps those
 * it was opened with. Without parameters the previous header's parameters and filters stay.
 * Example: "Vantor4:1:4_0_031Ch_125f:0hFFFFFFFFh".
 *
 * Address text: "F1:F2:F3:F4:F5", at most CALDER_MAX_ADDRESS characters (the rest is not read):
 * F1 decimal, F2 hex (32-bit), F3, F4, F5 decimal; F1, F3, F4 and F5 are taken modulo 256. A
 * missing F1 to F4 keeps the previous address's value; F5 is 0 when absent. What they mean:
 *   KestrelPM            F2 meter ID, F3 value index (16-bit)            value: real
 *   Tessel, Orrin        F1 byte offset, F2 MAC ID, F3 connection type,
 *                        F4 byte count (at most 4)                       value: integer
 *   Marlow, Pellam       F1 PDO byte offset or SDO sub-index, F2 COB-ID or object index,
 *                        F3 node ID, F4 byte count (at most 4 to read; at most 8 to write),
 *                        F5 0 PDO access, else SDO access                value: integer
 *   Lorca, BrevikD,      F2 CAN ID, F3 ID format (0 11-bit, 1 29-bit), F4 data length (at
 *   Tamsin               most 8), F5 remote flag                          value: text
 *   TamsinH1, TamsinH2,  F1 port, then F2 to F5 as above                  value: text
 *   Vantor2, Vantor4, Kestrel
 * A read from a serial converter or a PCI CAN board stores the received CAN ID, ID format, data
 * length and remote flag into F2 to F5 (kept for the next address).
 *
 * Board kinds (board number meaning; parameters):
 *   "KestrelPM"  PCI power-meter CAN board (board number)
 *   "Tessel"     USB DeviceNet master converter (COM port)
 *   "Orrin"      PCI DeviceNet master board (board number)
 *   "Marlow"     USB CANopen master converter (COM port; parameter 1 = bit-rate index + 1)
 *   "Pellam"     PCI CANopen master board (board number; as Marlow)
 *   "Lorca"      serial CAN converter (COM port; the line speed is searched)
 *   "BrevikD"    Ethernet CAN converter on a virtual COM port (115200 bit/s)
 *   "Tamsin"     USB CAN converter on a virtual COM port (921600 bit/s)
 *   "TamsinH1"   one-port CAN interface (interface number; bit rate of port 1)
 *   "TamsinH2"   two-port CAN interface (interface number; bit rates of ports 1 and 2)
 *   "Vantor2"    two-port PCI CAN board (board number; one parameter per port)
 *   "Vantor4"    four-port PCI CAN board (board number; one parameter per port)
 *   "Kestrel"    PCI CAN board (board number; parameter of port 1)
 * "SableWPM", "DorvanW", "QuorraW" and "SableW" pass UDrvValidHeader but are not served.
 *
 * Text values (raw CAN frames): "ID_FORMAT_LENGTH_REMOTE_DATA0_DATA1_WORD1_WORD2" with the ID in
 * hex, DATA0 and DATA1 the data bytes 0 to 3 and 4 to 7 as little-endian 32-bit words in eight
 * hex digits (byte 0 the lowest), the last two the words the interface adds (time stamps; 0 for
 * the serial converters). Frame t1232AABB reads as "123_0_2_0_0000BBAA_00000000_0_0". Empty
 * when no frame waits. A data length above 8 reads as 8. To write, the text holds hex digits:
 * with F4 up to 4 the first 2 * F4 characters are the low word; above 4 the first 8 characters
 * are the low word, one character is skipped and the next 2 * F4 - 8 are the high word. The
 * bytes go out lowest first ("11223344" with F4 4 sends the bytes 44 33 22 11). Reading stops at
 * the first character that is not a hex digit; a text without digits is 0.
 *
 * Limits: CALDER_MAX_ITEMS items per read group (CALDER_MAX_TEXT_ITEMS for text kinds); at most
 * CALDER_MAX_OPEN_BOARDS different boards between two UDrvOpen calls. */
#ifndef CALDER_H
#define CALDER_H

#include <stdint.h>

#include "fieldbus_api.h"

#define CALDER_VERSION_TEXT "v1.02 (Varnholt CAN Series Driver)"
/** Size a version buffer must have: the text and its terminator. */
#define CALDER_VERSION_SIZE 35

#define CALDER_MAX_HEADER 99
#define CALDER_MAX_ADDRESS 51
#define CALDER_MAX_PARAMETERS 10
#define CALDER_MAX_ITEMS 512
#define CALDER_MAX_TEXT_ITEMS 32
#define CALDER_MAX_OPEN_BOARDS 256
/** Characters of a text value, terminator included. */
#define CALDER_TEXT_SIZE 80

/** Value kinds of a record and of a board kind. */
#define CALDER_KIND_INTEGER 1
#define CALDER_KIND_REAL 2
#define CALDER_KIND_TEXT 3

/** The header UDrvValidHeader writes over an unknown one. */
#define CALDER_DEFAULT_HEADER "KestrelPM:15"
/** The address UDrvValidAddress writes over " ". */
#define CALDER_DEFAULT_ADDRESS "1:0:0"

/* --- the driver's own codes -------------------------------------------------------------- */
/** The header's board-type name is unknown (or names a kind this driver does not serve). */
#define CALDER_ERR_UNKNOWN_BOARD (-1001)
/** The address asks for more than the kind allows: a DeviceNet or CANopen byte count above 4
 *  (CANopen writes: above 8), a PDO read with F1 + F4 above 8, a raw CAN write with a data
 *  length above 8 or an ID format other than 0 and 1. Nothing is sent. */
#define CALDER_ERR_ADDRESS (-1002)
/** A null pointer where the function needs a text, a list or a record. */
#define CALDER_ERR_ARGUMENT (-1003)
/** More items than a group holds (CALDER_MAX_ITEMS, text kinds CALDER_MAX_TEXT_ITEMS): the item
 *  at that position fails (the items before it are read); UDrvReadGroupFinish fills the records
 *  it holds and reports this code. */
#define CALDER_ERR_TOO_MANY_ITEMS (-1004)
/** A board that would be the CALDER_MAX_OPEN_BOARDS + 1st different board since UDrvOpen: it is
 *  not opened (UDrvClose could not close it). */
#define CALDER_ERR_TOO_MANY_BOARDS (-1005)
/** UDrvReadGroupFinish before any header was parsed. */
#define CALDER_ERR_NO_VALUE_KIND 33
/** A power meter reports status n: CALDER_METER_STATUS_BASE + n. */
#define CALDER_METER_STATUS_BASE 500

/** The runtime's value record, 96 bytes: the value kind at offset 0, the value at offset 8 (a
 *  32-bit signed integer, a double, or a zero-terminated text). Records of a group lie one after
 *  another. */
#define CALDER_RECORD_SIZE 96
#define CALDER_RECORD_VALUE_OFFSET 8
typedef struct CalderValueRecord {
    int32_t kind;
    int32_t reserved;
    union {
        int32_t integer;
        double real;
        char text[CALDER_RECORD_SIZE - CALDER_RECORD_VALUE_OFFSET];
    } value;
} CalderValueRecord;

FIELDBUS_BEGIN_DECL

/** Starts the driver afresh: forgets every opened board (without closing it) and the parameters,
 *  copies CALDER_VERSION_TEXT with its terminator into version (CALDER_VERSION_SIZE bytes; may be
 *  null). Returns 1. */
FIELDBUS_API int32_t FIELDBUS_CALL UDrvOpen(int32_t a, int32_t b, char* version,
                                            int32_t* error) FIELDBUS_NOEXCEPT;
/** Closes every board opened since UDrvOpen, first opened first (a board whose opening failed
 *  after its first step is closed too). Boards open again at their next use. Returns 1. */
FIELDBUS_API int32_t FIELDBUS_CALL UDrvClose(void) FIELDBUS_NOEXCEPT;
/** The value kind of the header's board-type name: CALDER_KIND_REAL for an unknown name. */
FIELDBUS_API int32_t FIELDBUS_CALL UDrvGetType(char* header) FIELDBUS_NOEXCEPT;
/** Writes CALDER_DEFAULT_HEADER over a header whose board-type name is unknown (the buffer must
 *  hold 13 bytes). Returns 0. */
FIELDBUS_API int32_t FIELDBUS_CALL UDrvValidHeader(char* header) FIELDBUS_NOEXCEPT;
/** Writes CALDER_DEFAULT_ADDRESS over the address " " (the buffer must hold 6 bytes). No other
 *  check is made. Returns 0. */
FIELDBUS_API int32_t FIELDBUS_CALL UDrvValidAddress(int32_t a, char* address) FIELDBUS_NOEXCEPT;
/** Parses the header, opens the board if needed, then reads the count items, in order, into the
 *  group values; the first failing item stops the group (the values before it stay). */
FIELDBUS_API int32_t FIELDBUS_CALL UDrvReadGroupStart(int32_t a, char* header, char** addresses,
                                                      int32_t count,
                                                      int32_t* error) FIELDBUS_NOEXCEPT;
/** Fills count value records (CALDER_RECORD_SIZE bytes each) with the group values, in the value
 *  kind of the last parsed header. CALDER_ERR_NO_VALUE_KIND before any header was parsed. */
FIELDBUS_API int32_t FIELDBUS_CALL UDrvReadGroupFinish(void* values, int32_t count,
                                                       int32_t* error) FIELDBUS_NOEXCEPT;
/** Parses the header and the address, opens the board if needed and writes the value record's
 *  value (an integer, or a text of hex digits for text kinds; real kinds write nothing). */
FIELDBUS_API int32_t FIELDBUS_CALL UDrvWriteItemStart(int32_t a, char* header, char* address,
                                                      void* value,
                                                      int32_t* error) FIELDBUS_NOEXCEPT;
/** Returns 1 with the error out-value 0. */
FIELDBUS_API int32_t FIELDBUS_CALL UDrvWriteItemFinish(int32_t* error) FIELDBUS_NOEXCEPT;

FIELDBUS_END_DECL

#endif
