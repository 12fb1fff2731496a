#include "tools/fieldbus/devicenet/scan_list_file.h"

#include <fstream>
#include <set>
#include <sstream>

#include "DevicenetCodes.h"
#include "tools/fieldbus/support/arguments.h"

namespace fieldbus::tools {

namespace {

struct TypeName {
    const char* name;
    uint8_t type;
};
constexpr TypeName kTypes[] = {
    {"polled", DNET_CONNECTION_POLLED},
    {"bit-strobe", DNET_CONNECTION_BIT_STROBE},
    {"change-of-state", DNET_CONNECTION_CHANGE_OF_STATE},
    {"cyclic", DNET_CONNECTION_CYCLIC},
};
constexpr long long kMaxMac = 63;

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Checks one entry's values; "" when they are fine.
std::string Check(long long mac, const std::string& type, long long in, long long out,
                  long long epr, ScanListEntry& entry) {
    if (mac < 0 || mac > kMaxMac) return "MAC ID " + std::to_string(mac) + " is outside 0 to 63";
    if (!ParseConnectionType(type, entry.type))
        return "connection type '" + type +
               "' is not polled, bit-strobe, change-of-state or cyclic";
    for (auto [value, what] :
         {std::pair{in, "input length"}, std::pair{out, "output length"}, std::pair{epr, "EPR"}})
        if (value < 0 || value > 0xFFFF)
            return std::string(what) + " " + std::to_string(value) + " is outside 0 to 65535";
    entry.mac = static_cast<uint8_t>(mac);
    entry.input = static_cast<uint16_t>(in);
    entry.output = static_cast<uint16_t>(out);
    entry.epr = static_cast<uint16_t>(epr);
    return "";
}

bool ReadText(const std::string& path, std::ifstream& in, std::vector<ScanListEntry>& entries,
              std::string& error) {
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (w.size() != 5) {
            error = where + "expected MAC TYPE INPUT OUTPUT EPR, found " +
                    std::to_string(w.size()) + " fields";
            return false;
        }
        long long n[4] = {};
        const int at[4] = {0, 2, 3, 4};
        for (int i = 0; i < 4; ++i) {
            const auto v = ParseInteger(w[at[i]]);
            if (!v) {
                error = where + "'" + w[at[i]] + "' is not a number";
                return false;
            }
            n[i] = *v;
        }
        ScanListEntry entry;
        if (std::string problem = Check(n[0], w[1], n[1], n[2], n[3], entry); !problem.empty()) {
            error = where + problem;
            return false;
        }
        entries.push_back(entry);
    }
    return true;
}

bool ReadJson(const std::string& path, std::ifstream& in, std::vector<ScanListEntry>& entries,
              std::string& error) {
    Json document;
    try {
        document = Json::parse(in);
    } catch (const Json::parse_error& e) {
        error = path + ": not JSON: " + e.what();
        return false;
    }
    if (!document.is_array()) {
        error = path + ": expected an array of connections";
        return false;
    }
    for (size_t i = 0; i < document.size(); ++i) {
        const Json& item = document[i];
        const std::string where = path + ": entry " + std::to_string(i + 1) + ": ";
        auto number = [&](const char* key, long long fallback, long long& out) {
            if (!item.contains(key)) {
                out = fallback;
                return fallback >= 0;
            }
            if (!item[key].is_number_integer()) return false;
            out = item[key].get<long long>();
            return true;
        };
        long long mac = 0, in = 0, out = 0, epr = 0;
        if (!item.is_object() || !number("mac", -1, mac) || !number("input", -1, in) ||
            !number("output", -1, out) || !number("epr", 0, epr)) {
            error = where + "needs whole numbers \"mac\", \"input\", \"output\" (and \"epr\")";
            return false;
        }
        std::string type = "polled";
        if (item.contains("type"))
            type = item["type"].is_string() ? item["type"].get<std::string>() : item["type"].dump();
        ScanListEntry entry;
        if (std::string problem = Check(mac, type, in, out, epr, entry); !problem.empty()) {
            error = where + problem;
            return false;
        }
        entries.push_back(entry);
    }
    return true;
}

}  // namespace

std::string ConnectionTypeName(uint8_t type) {
    for (const TypeName& t : kTypes)
        if (t.type == type) return t.name;
    return "0x" + std::string(1, "0123456789ABCDEF"[type >> 4]) + "0123456789ABCDEF"[type & 0xF];
}

bool ParseConnectionType(const std::string& text, uint8_t& type) {
    for (const TypeName& t : kTypes) {
        if (text == t.name) {
            type = t.type;
            return true;
        }
    }
    const auto value = ParseInteger(text);
    for (const TypeName& t : kTypes) {
        if (value && *value == t.type) {
            type = t.type;
            return true;
        }
    }
    return false;
}

bool ReadScanList(const std::string& path, std::vector<ScanListEntry>& entries,
                  std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    entries.clear();
    if (!(EndsWith(path, ".json") ? ReadJson(path, in, entries, error)
                                  : ReadText(path, in, entries, error)))
        return false;
    std::set<std::pair<uint8_t, uint8_t>> seen;
    for (const ScanListEntry& e : entries) {
        if (!seen.insert({e.mac, e.type}).second) {
            error = path + ": MAC ID " + std::to_string(e.mac) + " has the " +
                    ConnectionTypeName(e.type) + " connection twice";
            return false;
        }
    }
    return true;
}

Json ScanListJson(const std::vector<ScanListEntry>& entries) {
    Json array = Json::array();
    for (const ScanListEntry& e : entries)
        array.push_back({{"mac", e.mac},
                         {"type", ConnectionTypeName(e.type)},
                         {"input", e.input},
                         {"output", e.output},
                         {"epr", e.epr}});
    return array;
}

bool WriteScanList(const std::string& path, const std::vector<ScanListEntry>& entries,
                   std::string& error) {
    std::ofstream out(path, std::ios::trunc);
    if (!out) {
        error = path + ": cannot be written";
        return false;
    }
    if (EndsWith(path, ".json")) {
        out << ScanListJson(entries).dump(2) << "\n";
    } else {
        out << "# DeviceNet scan list: MAC TYPE INPUT OUTPUT EPR\n";
        for (const ScanListEntry& e : entries)
            out << static_cast<unsigned>(e.mac) << ' ' << ConnectionTypeName(e.type) << ' '
                << e.input << ' ' << e.output << ' ' << e.epr << '\n';
    }
    if (!out) error = path + ": writing failed";
    return static_cast<bool>(out);
}

}  // namespace fieldbus::tools
