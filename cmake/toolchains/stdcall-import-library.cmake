# cmake -DDLL=<file.dll> -DDEF=<file.def> -DIMPLIB=<lib.dll.a> -DNM=<nm> -DDLLTOOL=<dlltool>
#       -P stdcall-import-library.cmake
#
# Rewrites the import library of a 32-bit Windows DLL whose .def lists undecorated names of
# __stdcall functions. A caller compiled against the public header refers to _Name@N; the
# import library must offer that symbol and still bind to the DLL's export "Name" (and the
# ordinal of the .def). The decorated names are read from the DLL's own symbol table.
foreach(var DLL DEF IMPLIB NM DLLTOOL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "stdcall-import-library: ${var} not given")
  endif()
endforeach()

execute_process(COMMAND ${NM} --defined-only ${DLL} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR symbols STREQUAL "")
  message(FATAL_ERROR "stdcall-import-library: ${DLL} has no symbol table (stripped?)")
endif()

file(STRINGS ${DEF} def_lines)
get_filename_component(dll_name ${DLL} NAME)
set(entries "")
foreach(line IN LISTS def_lines)
  string(STRIP "${line}" line)
  if(line MATCHES "^(LIBRARY|EXPORTS)" OR NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)(.*)$")
    continue()
  endif()
  set(name ${CMAKE_MATCH_1})
  set(rest "${CMAKE_MATCH_2}")
  # A function without a decorated symbol is not __stdcall and keeps its plain name.
  set(decorated ${name})
  if(symbols MATCHES "[ \t]_${name}(@[0-9]+)\r?\n")
    set(decorated ${name}${CMAKE_MATCH_1})
  endif()
  string(APPEND entries "    ${decorated}${rest}\n")
endforeach()

set(decorated_def ${IMPLIB}.stdcall.def)
file(WRITE ${decorated_def} "LIBRARY \"${dll_name}\"\nEXPORTS\n${entries}")
execute_process(COMMAND ${DLLTOOL} --kill-at -d ${decorated_def} -D ${dll_name} -l ${IMPLIB}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "stdcall-import-library: ${DLLTOOL} failed for ${dll_name}")
endif()
