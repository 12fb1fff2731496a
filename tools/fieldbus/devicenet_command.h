// The DeviceNet subcommands of the fieldbus command.
#pragma once

namespace fieldbus::tools {

// A DeviceNet master session against the simulated controller; 0 on success.
int DevicenetIo();

}  // namespace fieldbus::tools
