// The CAN interface class library Brisa_CAN: one CBrisa_CAN object per interface (board number),
// constructed by its user. InitDLL binds the interface driver; after it the object offers five
// operations. Every operation returns a 16-bit code, 0 for success. A real library built to this
// class replaces the stand-in in sim/brisa_can unchanged (same size, same members).
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#if defined(BRISA_CAN_BUILDING)
#define BRISA_CAN_API __declspec(dllexport)
#else
#define BRISA_CAN_API __declspec(dllimport)
#endif
#else
#define BRISA_CAN_API __attribute__((visibility("default")))
#endif

#define BRISA_MAX_PORTS 2
#define BRISA_MESSAGE_SIZE 24

/* Stand-in codes. */
#define BRISA_ERR_NOT_INITIALISED 1 /* an operation before InitDLL */
#define BRISA_ERR_NO_INTERFACE 2    /* InitDLL: no interface driver / no interface at the number */
#define BRISA_ERR_NOT_OPEN 3
#define BRISA_ERR_PORT 4
#define BRISA_ERR_NO_MESSAGE 5
#define BRISA_ERR_ARGUMENT 6
#define BRISA_ERR_ALREADY_OPEN 7

/* Open: the interface number, its ports in use (1 or 2) and their bit rates in bit/s. */
struct BrisaCanConfig {
    uint8_t board;
    uint8_t portCount;
    uint8_t reserved[2];
    uint32_t bitRate1;
    uint32_t bitRate2;
};

/* One CAN message, 24 bytes. */
struct BrisaCanMessage {
    uint8_t idFormat; /* 0 11-bit, 1 29-bit */
    uint8_t remote;
    uint8_t length; /* at most 8 */
    uint8_t reserved;
    uint32_t id;
    uint32_t word1; /* receive: time stamp in ms */
    uint32_t word2; /* receive: sequence number on the port */
    uint8_t data[8];
};

class BRISA_CAN_API CBrisa_CAN {
  public:
    CBrisa_CAN();
    ~CBrisa_CAN();
    CBrisa_CAN(const CBrisa_CAN&) = delete;
    CBrisa_CAN& operator=(const CBrisa_CAN&) = delete;

    uint16_t InitDLL();

    uint16_t Open(const BrisaCanConfig* config);
    uint16_t Close(uint8_t board);
    uint16_t Send(uint8_t port, const BrisaCanMessage* message);
    /* The oldest waiting message of the port into *message. */
    uint16_t Receive(uint8_t port, BrisaCanMessage* message);
    uint16_t GetWaitingCount(uint8_t port, uint32_t* count);

  private:
    void* driver_;   // the bound interface driver, null before InitDLL
    uint8_t board_;  // the interface number given to Open
    uint8_t open_;   // 1 while open
    uint8_t reserved_[6];
};
