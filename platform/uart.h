/** \file
 * The serial-port library UART: COM ports 1 to 255 over the OS serial ports (os::ComPortPath).
 *
 * Tessel loads it at run time by name (as "Tessel_UART.DLL", else "UART.DLL") and binds five
 * functions by name; the HMI driver links against it and binds the same functions by ordinal,
 * with a line receive of its own at ordinal 10. Every function takes the port number first and
 * returns a 16-bit code, UART_OK for success, except DataSizeInCom (a byte count).
 *
 * Results: UART_OK or one of the UART_ERR_ codes below; DataSizeInCom a byte count.
 *
 * Blocking: Open_Com, Close_Com and DataSizeInCom return at once; Send_Binary waits until every
 * byte is written (at most 1000 ms); Receive_Binary and Receive_Line wait for their data up to
 * timeoutMs.
 *
 * Threads: all functions are safe to call from any thread; one port is meant to be used by one
 * thread at a time. The library starts no threads. */
#ifndef FIELDBUS_PLATFORM_UART_H
#define FIELDBUS_PLATFORM_UART_H

#include <stdint.h>

#include "fieldbus_api.h"

#define UART_LIBRARY_NAME "UART.DLL"
#define UART_OPEN_COM "Open_Com"
#define UART_CLOSE_COM "Close_Com"
#define UART_SEND_BINARY "Send_Binary"
#define UART_RECEIVE_BINARY "Receive_Binary"
#define UART_DATA_SIZE_IN_COM "DataSizeInCom"
#define UART_RECEIVE_LINE "Receive_Line"

/* Export ordinals (Windows). */
#define UART_ORDINAL_OPEN_COM 2
#define UART_ORDINAL_CLOSE_COM 6
#define UART_ORDINAL_SEND_BINARY 9
#define UART_ORDINAL_RECEIVE_LINE 10
#define UART_ORDINAL_RECEIVE_BINARY 11
#define UART_ORDINAL_DATA_SIZE_IN_COM 13

#define UART_FIRST_PORT 1
#define UART_LAST_PORT 255

/* Parity codes of Open_Com. */
#define UART_PARITY_NONE 0
#define UART_PARITY_ODD 1
#define UART_PARITY_EVEN 2
/* Stop-bit codes of Open_Com: 0 and 1 give one stop bit, 2 gives two. */
#define UART_STOP_BITS_TWO 2

/* Capacity of a Receive_Line buffer when the caller passes 0: a line of at most
 * UART_LINE_CAPACITY - 1 characters and its terminating zero. */
#define UART_LINE_CAPACITY 256

/* Result codes. */
#define UART_OK 0
/** Port number 0. */
#define UART_ERR_INVALID_PORT 1
/** The port's device could not be opened (absent, in use by another handle, no access), or
 *  the memory for opening it could not be had. */
#define UART_ERR_OPEN 2
/** The device refused the line settings, or the settings are not supported (baud rate, data
 *  bits 5 to 8, parity 0 to 2, stop bits 0 to 2), or it is not a serial device. */
#define UART_ERR_SETTINGS 3
/** Open_Com on a port this library already has open (it stays open as it was). */
#define UART_ERR_ALREADY_OPEN 4
/** The port is not open. */
#define UART_ERR_NOT_OPEN 5
/** Not every byte could be written within the write time-out, or the write failed. */
#define UART_ERR_WRITE 6
/** Fewer bytes than asked (or no complete line) arrived within the time-out. */
#define UART_ERR_TIMEOUT 7
/** The read failed: the device is gone (unplugged) or the line broke. */
#define UART_ERR_READ 8
/** A null buffer with a nonzero count. */
#define UART_ERR_ARGUMENT 9
/** Receive_Line: the line does not fit the buffer; the buffer holds its first part. */
#define UART_ERR_LINE_TOO_LONG 10

FIELDBUS_BEGIN_DECL

/* The types of the six functions, for binding them at run time (see the declarations below). */
typedef uint16_t(FIELDBUS_CALL* Open_ComFn)(uint8_t port, uint32_t baud, uint8_t dataBits,
                                            uint8_t parity, uint8_t stopBits);
typedef uint16_t(FIELDBUS_CALL* Close_ComFn)(uint8_t port);
typedef uint16_t(FIELDBUS_CALL* Send_BinaryFn)(uint8_t port, const uint8_t* data, uint32_t count);
typedef uint16_t(FIELDBUS_CALL* Receive_BinaryFn)(uint8_t port, uint8_t* buffer, uint32_t timeoutMs,
                                                  uint32_t count, uint16_t* elapsedMs);
typedef uint32_t(FIELDBUS_CALL* DataSizeInComFn)(uint8_t port);
typedef uint16_t(FIELDBUS_CALL* Receive_LineFn)(uint8_t port, char* buffer, uint32_t timeoutMs,
                                                uint32_t capacity, uint32_t* received);

/** Opens COM port at baud bit/s with dataBits (5 to 8), a parity code (UART_PARITY_) and a
 *  stop-bit code (stopBits: 0 and 1 one stop bit, UART_STOP_BITS_TWO two). */
FIELDBUS_API uint16_t FIELDBUS_CALL Open_Com(uint8_t port, uint32_t baud, uint8_t dataBits,
                                             uint8_t parity, uint8_t stopBits) FIELDBUS_NOEXCEPT;
/** Closes COM port; UART_ERR_NOT_OPEN when it was not open. */
FIELDBUS_API uint16_t FIELDBUS_CALL Close_Com(uint8_t port) FIELDBUS_NOEXCEPT;
/** Writes all count bytes of data to COM port (1000 ms write time-out). */
FIELDBUS_API uint16_t FIELDBUS_CALL Send_Binary(uint8_t port, const uint8_t* data,
                                                uint32_t count) FIELDBUS_NOEXCEPT;
/** Reads exactly count bytes from COM port into buffer, waiting at most timeoutMs in all;
 *  elapsedMs (may be null) receives the time the read took (at most 65535). On a time-out the
 *  bytes that did arrive are in the buffer. */
FIELDBUS_API uint16_t FIELDBUS_CALL Receive_Binary(uint8_t port, uint8_t* buffer,
                                                   uint32_t timeoutMs, uint32_t count,
                                                   uint16_t* elapsedMs) FIELDBUS_NOEXCEPT;
/** Bytes received on COM port and not yet read; 0 for a port that is not open. */
FIELDBUS_API uint32_t FIELDBUS_CALL DataSizeInCom(uint8_t port) FIELDBUS_NOEXCEPT;
/** Reads one reply line from COM port: the characters up to and including a carriage return
 *  (or the BEL, 0x07, with which serial CAN converters answer an error), copied into buffer as
 *  zero-terminated text with the line end kept, waiting at most timeoutMs. capacity is the
 *  buffer's size (0: UART_LINE_CAPACITY); received (may be null) the number of characters
 *  copied. Nothing after the line end is read. */
FIELDBUS_API uint16_t FIELDBUS_CALL Receive_Line(uint8_t port, char* buffer, uint32_t timeoutMs,
                                                 uint32_t capacity,
                                                 uint32_t* received) FIELDBUS_NOEXCEPT;

FIELDBUS_END_DECL

#endif
