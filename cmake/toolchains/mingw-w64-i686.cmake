# 32-bit Windows (x86), the target of the deliverables: __stdcall exports, and Windows XP as
# the oldest system they load on (the Windows headers then leave out what they mark as later).
set(FIELDBUS_MINGW_TRIPLE i686-w64-mingw32)
set(FIELDBUS_WINDOWS_VERSION 0x0501)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
