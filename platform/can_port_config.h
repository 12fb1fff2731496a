/* The port configuration record of the PCI CAN board libraries (Vantor, Kestrel's CAN ports),
 * 11 bytes: acceptance code (32-bit little-endian), acceptance mask (32-bit little-endian; a set
 * bit accepts either value of that ID bit), bit-rate index (0 to 8: none, 10k, 20k, 50k, 125k,
 * 250k, 500k, 800k, 1M), and two bit-timing registers that give the bit rate themselves when the
 * index is 0. */
#ifndef FIELDBUS_PLATFORM_CAN_PORT_CONFIG_H
#define FIELDBUS_PLATFORM_CAN_PORT_CONFIG_H

#define CAN_PORT_CONFIG_SIZE 11
#define CAN_PORT_CONFIG_CODE 0
#define CAN_PORT_CONFIG_MASK 4
#define CAN_PORT_CONFIG_INDEX 8
#define CAN_PORT_CONFIG_TIMING0 9
#define CAN_PORT_CONFIG_TIMING1 10

/** Frames the receive functions deliver carry at most this many data bytes (data8 buffers). */
#define CAN_FRAME_MAX_DATA 8

#endif
