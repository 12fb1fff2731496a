/*
 * Prints a command's results as text or as JSON through one shared object. In text mode each
 * method prints at once and flushes. In JSON mode Call, Field, Table and Warning collect into
 * object_ and Finish writes it as one document, while StreamLine writes its line immediately and
 * Note prints nothing. SetJson therefore has to come before the first result.
 */
#include "tools/fieldbus/support/output.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace fieldbus::tools {

Output& Output::Get() {
    static Output output;
    return output;
}

void Output::SetJson(bool json) {
    json_ = json;
    // Once jsonOut_ has its own stream, a repeated call must not redirect again: descriptor 1
    // would by then be stderr.
    if (!json || jsonOut_ != stdout) return;
    // Text already buffered has to leave before descriptor 1 is redirected, or it would end up on
    // stderr.
    std::fflush(stdout);
    const int fd = dup(STDOUT_FILENO);
    std::FILE* out = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (out == nullptr) return;
    jsonOut_ = out;
    // From here on whatever prints to stdout, libraries included, lands on stderr, so the original
    // output carries only JSON.
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

void Output::StreamLine(const Json& line, const std::string& text) {
    if (json_)
        std::fprintf(jsonOut_, "%s\n", line.dump().c_str());
    else
        std::printf("%s\n", text.c_str());
    std::fflush(json_ ? jsonOut_ : stdout);
}

std::string PlainText(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "-";
    return value.dump();
}

void Output::Note(const std::string& text) {
    if (json_) return;
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

void Output::Call(const CallResult& result) {
    if (json_) {
        Json entry = {{"call", result.call}, {"result", result.code}};
        if (!result.name.empty()) entry["name"] = result.name;
        entry["meaning"] = result.meaning;
        entry["ok"] = result.ok;
        object_["calls"].push_back(std::move(entry));
        return;
    }
    std::string line = result.call + " -> ";
    line += result.name.empty() ? std::to_string(result.code)
                                : result.name + " (" + std::to_string(result.code) + ")";
    if (!result.meaning.empty()) line += ": " + result.meaning;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void Output::Field(const std::string& key, const Json& value, const std::string& text) {
    if (json_) {
        object_[key] = value;
        return;
    }
    std::printf("%s: %s\n", key.c_str(), text.empty() ? PlainText(value).c_str() : text.c_str());
    std::fflush(stdout);
}

void Output::Table(const std::string& key, const std::vector<std::string>& columns,
                   const std::vector<std::vector<Json>>& rows) {
    if (json_) {
        Json array = Json::array();
        for (const auto& row : rows) {
            Json item = Json::object();
            // A row shorter than the columns lacks the remaining keys here and gets empty cells in
            // text mode; surplus cells are dropped in both.
            for (size_t c = 0; c < columns.size() && c < row.size(); ++c) item[columns[c]] = row[c];
            array.push_back(std::move(item));
        }
        object_[key] = std::move(array);
        return;
    }
    std::vector<size_t> widths;
    for (const std::string& c : columns) widths.push_back(c.size());
    std::vector<std::vector<std::string>> cells;
    for (const auto& row : rows) {
        cells.emplace_back();
        for (size_t c = 0; c < columns.size(); ++c) {
            cells.back().push_back(c < row.size() ? PlainText(row[c]) : "");
            widths[c] = std::max(widths[c], cells.back().back().size());
        }
    }
    auto line = [&](const std::vector<std::string>& values) {
        std::string text;
        for (size_t c = 0; c < values.size(); ++c) {
            text += values[c];
            // Pads to the widest cell plus two blanks: under the heading "record", a "0" is
            // followed by 6 - 1 + 2 = 7 blanks.
            if (c + 1 < values.size()) text += std::string(widths[c] - values[c].size() + 2, ' ');
        }
        // Removes the padding left by empty last cells; for an all-blank line npos + 1 wraps to 0
        // and everything goes.
        text.erase(text.find_last_not_of(' ') + 1);
        std::printf("%s\n", text.c_str());
    };
    line(columns);
    for (const auto& row : cells) line(row);
    if (rows.empty()) std::printf("(none)\n");
    std::fflush(stdout);
}

void Output::Warning(const std::string& text) {
    if (json_) {
        object_["warnings"].push_back(text);
        return;
    }
    std::printf("warning: %s\n", text.c_str());
    std::fflush(stdout);
}

void Output::Finish(bool ok) {
    if (!json_) return;
    Json result = {{"ok", ok}};
    // Copied after "ok", so a collected field named "ok" would replace the outcome.
    for (auto& [key, value] : object_.items()) result[key] = value;
    std::fprintf(jsonOut_, "%s\n", result.dump(2).c_str());
    std::fflush(jsonOut_);
    // Emptied so that a later Finish does not repeat these results.
    object_ = Json::object();
}

}  // namespace fieldbus::tools
