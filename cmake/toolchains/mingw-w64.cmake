# Cross compilation for Windows with Debian's mingw-w64 (the posix-thread variant, whose
# libstdc++ has std::thread and std::mutex). Included by the per-target files, which set
# FIELDBUS_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 5.1)

# FIELDBUS_WINDOWS_VERSION (a _WIN32_WINNT value such as 0x0501 for Windows XP), when the
# target file sets it, is the oldest Windows the build runs on: _WIN32_WINNT and WINVER are set
# to it, so code that calls a function the headers mark as later does not compile (the few they
# declare unconditionally are caught by scripts/check-windows). Unset, the headers' default
# applies.
if(DEFINED FIELDBUS_WINDOWS_VERSION)
  set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=${FIELDBUS_WINDOWS_VERSION} -DWINVER=${FIELDBUS_WINDOWS_VERSION}")
  set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")
endif()

set(CMAKE_C_COMPILER ${FIELDBUS_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FIELDBUS_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FIELDBUS_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${FIELDBUS_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's runtime (libgcc, libstdc++, winpthread) is linked into every module, so a DLL
# needs nothing beside it but the system's own DLLs and the libraries it names. A DLL without a
# .def exports every symbol it defines; --exclude-libs keeps those of static libraries (the
# runtime above among them) out of its export table, where they would clash with the runtime
# of every module that links against it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--exclude-libs,ALL")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -Wl,--exclude-libs,ALL")

