/*
 * Compares the names a .def file exports with the first words of row names. CoversEveryExport
 * loads the file through DefExports, which leaves the parsing to ParseDefExports, and then lets
 * ExportsWithoutRow pick the names for the failure message. Nothing is kept between calls.
 */
#include "tests/sweep/export_list.h"

#include <fstream>
#include <set>
#include <sstream>

namespace sweep {

std::vector<std::string> ParseDefExports(std::string_view defText, std::string_view prefix) {
    std::vector<std::string> exports;
    std::istringstream lines{std::string(defText)};
    bool inExports = false;
    for (std::string line; std::getline(lines, line);) {
        // Cut before the first word is read, so a line holding only a comment has no word left and
        // is skipped.
        if (const size_t comment = line.find(';'); comment != std::string::npos)
            line.erase(comment);
        std::istringstream words(line);
        std::string name;
        if (!(words >> name)) continue;
        // A line that is not indented starts a section (LIBRARY, EXPORTS, ...).
        if (line.front() != ' ' && line.front() != '\t') {
            // Any other section header turns collecting off again.
            inExports = name == "EXPORTS";
            continue;
        }
        if (!inExports) continue;
        // "Sample_Read=SampleReadImpl" becomes "Sample_Read", then "Read" with the prefix
        // "Sample_". The ordinal is a separate word and was never read.
        if (const size_t alias = name.find('='); alias != std::string::npos) name.erase(alias);
        if (name.rfind(prefix, 0) == 0) name.erase(0, prefix.size());
        exports.push_back(name);
    }
    return exports;
}

std::vector<std::string> DefExports(const std::string& defFile, std::string_view prefix) {
    std::ifstream in(defFile);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return ParseDefExports(text.str(), prefix);
}

std::vector<std::string> ExportsWithoutRow(const std::vector<std::string>& exports,
                                           const std::vector<std::string>& rowNames) {
    std::set<std::string> covered;
    // Without a space, find gives npos and substr keeps the whole name.
    for (const std::string& name : rowNames) covered.insert(name.substr(0, name.find(' ')));
    std::vector<std::string> missing;
    for (const std::string& e : exports)
        if (covered.count(e) == 0) missing.push_back(e);
    return missing;
}

::testing::AssertionResult CoversEveryExport(const std::string& defFile, std::string_view prefix,
                                             const std::vector<std::string>& rowNames) {
    const std::vector<std::string> exports = DefExports(defFile, prefix);
    // Needed because an empty list has nothing missing and would otherwise pass.
    if (exports.empty()) return ::testing::AssertionFailure() << "no exports in " << defFile;
    const std::vector<std::string> missing = ExportsWithoutRow(exports, rowNames);
    if (missing.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "exports of " << defFile << " without a row: " << ::testing::PrintToString(missing);
}

}  // namespace sweep
