// A progress bar on standard error for long transfers (SDO uploads saved to a file, firmware
// downloads): redrawn in place on a terminal, one closing line otherwise.
#pragma once

#include <cstdint>
#include <string>

namespace fieldbus::tools {

class ProgressBar {
  public:
    ProgressBar(std::string label, uint64_t total);
    void Update(uint64_t done);
    // Ends the bar's line.
    void Finish();

  private:
    void Draw(uint64_t done);
    std::string label_;
    uint64_t total_;
    int lastPercent_ = -1;
    bool terminal_;
    bool finished_ = false;
    uint64_t done_ = 0;
};

}  // namespace fieldbus::tools
