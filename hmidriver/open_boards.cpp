#include "hmidriver/open_boards.h"

namespace fieldbus::calder {

void OpenBoards::Clear() {
    opened_.reset();
    count_ = 0;
}

bool OpenBoards::IsListed(BoardId id) const {
    for (size_t i = 0; i < count_; ++i)
        if (list_[i] == id) return true;
    return false;
}

bool OpenBoards::Append(BoardId id) {
    if (IsListed(id)) return true;
    if (count_ == list_.size()) return false;
    list_[count_++] = id;
    return true;
}

}  // namespace fieldbus::calder
