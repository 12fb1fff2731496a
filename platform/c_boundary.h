// The C boundary of every deliverable: its one library instance and the guard around each export.
#pragma once

namespace fieldbus {

// The one instance of a deliverable's library object (state, transport, bindings). It is
// created when the library is loaded (FIELDBUS_CREATE_AT_LOAD), not at the first call, and
// destroyed at unload.
template <typename Library>
Library& TheLibrary() {
    static Library library;
    return library;
}

}  // namespace fieldbus

// Creates the library instance while the library is loaded. Use once, in the deliverable's
// exports file, at namespace scope.
#define FIELDBUS_CREATE_AT_LOAD(Library)                                                           \
    namespace {                                                                                    \
    [[maybe_unused]] const auto& fieldbusLibraryCreatedAtLoad = ::fieldbus::TheLibrary<Library>(); \
    }

// Nothing escapes the C boundary: an exception inside (in practice an allocation failure)
// becomes the deliverable's documented failure code.
#define FIELDBUS_GUARDED(failure, expression) \
    try {                                     \
        return expression;                    \
    } catch (...) {                           \
        return failure;                       \
    }
