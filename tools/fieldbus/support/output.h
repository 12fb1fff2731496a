// What a command shows: human-readable lines and tables by default, one JSON object with
// --json. Commands report through one Output; in JSON mode the notes go nowhere and everything
// else lands in the object, printed once when the command ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fieldbus::tools {

using Json = nlohmann::ordered_json;

// One library result as the tool shows it: the call, its code, the code's name and meaning.
struct CallResult {
    std::string call;  // e.g. "Marlow_InitMaster(COM7, master 127, 500 kbit/s)"
    int32_t code = 0;
    std::string name;     // "RES_TIMEOUT"; empty for a code the family does not name
    std::string meaning;  // one line
    bool ok = false;
};

class Output {
  public:
    static Output& Get();

    // JSON mode keeps standard output for the JSON text alone: whatever else is written there
    // (a library's console trace) goes to standard error from then on.
    void SetJson(bool json);
    bool JsonMode() const { return json_; }

    // A line of what the tool does ("simulated converter on COM7 (...)"): shown to a person,
    // left out of the JSON object.
    void Note(const std::string& text);
    // A library call and its result: "Marlow_SDOReadData(...) -> RES_OK (0): success"; in JSON
    // an entry of "calls".
    void Call(const CallResult& result);
    // A named value: "serial number: 1234"; in JSON a member of the object.
    void Field(const std::string& key, const Json& value, const std::string& text = "");
    // Rows under column headings; in JSON an array of objects under `key`. `rows` hold one value
    // per column.
    void Table(const std::string& key, const std::vector<std::string>& columns,
               const std::vector<std::vector<Json>>& rows);
    // A warning: a line on standard error and an entry of "warnings".
    void Warning(const std::string& text);
    // One line of a stream (events as they come): compact JSON in JSON mode, else `text`.
    void StreamLine(const Json& line, const std::string& text);
    // Prints the JSON object (JSON mode) with "ok"; does nothing for a person.
    void Finish(bool ok);

  private:
    bool json_ = false;
    std::FILE* jsonOut_ = stdout;
    Json object_ = Json::object();
};

// The text of a JSON value as a person reads it: strings without quotes.
std::string PlainText(const Json& value);

}  // namespace fieldbus::tools
