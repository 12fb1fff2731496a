// The control functions of the stand-in libraries (for tests and tools in the same process) are
// exported beside the library's C interface.
#pragma once

#define FIELDBUS_SIM_API __attribute__((visibility("default")))
