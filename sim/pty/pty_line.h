// One end of a serial line for an emulated device: a pseudo-terminal in raw mode whose slave
// side is published at the path of COM port n (os::ComPortPath(n), a symlink), so a host library
// opens "COM n" and talks to whatever serves the master side.
#pragma once

#include <cstdint>
#include <string>

namespace fieldbus::sim {

class PtyLine {
  public:
    PtyLine() = default;
    ~PtyLine() { Close(); }
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // Opens the pty and publishes it. Refuses (false, with the reason) when FIELDBUS_COM_PATTERN
    // is unset, so nothing is ever created in /dev, and when something other than a symlink
    // stands at the path.
    bool Open(unsigned portNumber, std::string* error);
    // Removes the symlink first, then closes the line (the host then sees it hang up).
    void Close();

    bool IsOpen() const { return master_ >= 0; }
    int MasterFd() const { return master_; }
    // The line speed (bit/s) the host last set on its side of the line: the master side reports
    // the terminal settings the host made. 0 when the line is closed or the speed is not one of
    // the standard ones from 1200 to 921600.
    uint32_t HostLineSpeed() const;
    const std::string& PortPath() const { return portPath_; }
    const std::string& DevicePath() const { return devicePath_; }

  private:
    int master_ = -1;
    int slave_ = -1;  // held open so the line stays up while the host has it closed
    std::string portPath_;
    std::string devicePath_;
};

}  // namespace fieldbus::sim
