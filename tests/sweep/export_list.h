// The sweep's check that it leaves no export out: the export list comes from the deliverable's
// module-definition (.def) file, and every export must be the first word of some row's name.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace sweep {

// The names the EXPORTS section of a .def text lists (ordinals and comments dropped), each
// without `prefix` where it begins with it.
std::vector<std::string> ParseDefExports(std::string_view defText, std::string_view prefix);
// The same, read from the file `defFile`; empty when it cannot be read.
std::vector<std::string> DefExports(const std::string& defFile, std::string_view prefix);

// The exports that no row covers: a row covers the export its name begins with (the whole
// first word of the name).
std::vector<std::string> ExportsWithoutRow(const std::vector<std::string>& exports,
                                           const std::vector<std::string>& rowNames);

// Success when every export of `defFile` (names without `prefix`) has a row; otherwise the
// exports without one, or the file that could not be read.
::testing::AssertionResult CoversEveryExport(const std::string& defFile, std::string_view prefix,
                                             const std::vector<std::string>& rowNames);

#ifdef FIELDBUS_SWEEP_DEF_FILE
// The same for the deliverable the executable sweeps (its build names the .def file).
inline ::testing::AssertionResult CoversTheDeliverablesExports(
    const std::vector<std::string>& rowNames) {
    return CoversEveryExport(FIELDBUS_SWEEP_DEF_FILE, FIELDBUS_SWEEP_PREFIX, rowNames);
}
#endif

}  // namespace sweep
