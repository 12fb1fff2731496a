/* Argument codes of the DeviceNet libraries (Dorvan_XPe, Dorvan_CE, Tessel).
 *
 * The DeviceNet master firmware defines these values; the libraries pass them through. */
#ifndef DEVICENET_CODES_H
#define DEVICENET_CODES_H

/* BaudRate of SetBaudRate / GetBaudRate. */
#define DNET_BAUD_125K 0
#define DNET_BAUD_250K 1
#define DNET_BAUD_500K 2

/* ConnectionType of the I/O connection operations (one bit each). */
#define DNET_CONNECTION_POLLED 0x01
#define DNET_CONNECTION_BIT_STROBE 0x02
#define DNET_CONNECTION_CHANGE_OF_STATE 0x04
#define DNET_CONNECTION_CYCLIC 0x08

/* Services of explicit messages (SendExplicitMSG) most used with slaves. */
#define DNET_SERVICE_GET_ATTRIBUTE_SINGLE 0x0E
#define DNET_SERVICE_SET_ATTRIBUTE_SINGLE 0x10

#endif
