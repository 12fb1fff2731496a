#include "hmidriver/group_values.h"

#include <algorithm>
#include <cstring>

namespace fieldbus::calder {

void GroupValues::Clear() {
    reals.fill(0.0f);
    for (auto& words : integers) words = {0, 0};
    for (auto& text : texts) text[0] = '\0';
}

size_t GroupCapacity(ValueKind kind) {
    return kind == ValueKind::Text ? kMaxTextItems : kMaxGroupItems;
}

ItemValue ItemAt(GroupValues& values, ValueKind kind, size_t position) {
    ItemValue item;
    if (position >= GroupCapacity(kind)) return item;
    if (kind == ValueKind::Real) item.real = &values.reals[position];
    if (kind == ValueKind::Integer) item.integer = &values.integers[position];
    if (kind == ValueKind::Text) item.text = values.texts[position];
    return item;
}

size_t FillRecords(const GroupValues& values, ValueKind kind, std::span<uint8_t> records) {
    const size_t count = std::min(records.size() / kRecordSize, GroupCapacity(kind));
    for (size_t i = 0; i < count; ++i) {
        uint8_t* record = records.data() + i * kRecordSize;
        const int32_t kindField = static_cast<int32_t>(kind);
        std::memcpy(record, &kindField, sizeof kindField);
        uint8_t* value = record + kRecordValueOffset;
        if (kind == ValueKind::Real) {
            const double real = values.reals[i];
            std::memcpy(value, &real, sizeof real);
        } else if (kind == ValueKind::Integer) {
            const uint32_t low = values.integers[i][0];
            std::memcpy(value, &low, sizeof low);
        } else {
            const auto& text = values.texts[i];
            const size_t length = strnlen(text.data(), text.size() - 1);
            std::memcpy(value, text.data(), length);
            value[length] = '\0';
        }
    }
    return count;
}

}  // namespace fieldbus::calder
