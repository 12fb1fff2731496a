set(FIELDBUS_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# fieldbus_windows_exports(<target> <file.def>): a Windows DLL that exports exactly its .def
# (undecorated names, the .def's ordinals; NONAME entries by ordinal only), named without a
# "lib" prefix, and that loads on the oldest Windows the build targets: it carries
# platform_xp_support, the definitions of the runtime's imports that Windows XP lacks. Used by
# the deliverables and by the stand-ins of outside libraries.
function(fieldbus_windows_exports name def)
  set_target_properties(${name} PROPERTIES PREFIX "")
  target_sources(${name} PRIVATE ${def} $<TARGET_OBJECTS:platform_xp_support>)
  # The .def names are undecorated; on 32-bit Windows the __stdcall functions behind them are
  # _Name@N. stdcall fixup binds each .def name to its decorated function, --kill-at keeps
  # every exported name free of the @N, and the import library is written again with the
  # decorated names that callers of the public header refer to.
  if(MINGW)
    target_link_options(${name} PRIVATE "-Wl,--enable-stdcall-fixup" "-Wl,--kill-at")
  endif()
  if(MINGW AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:${name}> -DDEF=${def}
              -DIMPLIB=$<TARGET_LINKER_FILE:${name}> -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL}
              -P ${FIELDBUS_CMAKE_DIR}/toolchains/stdcall-import-library.cmake
      VERBATIM)
  endif()
endfunction()

# fieldbus_deliverable(<name> DEF <file.def> SOURCES ... LINK ...)
#
# A deliverable is a shared library with a flat C interface. Its .def file (the Windows export
# table with fixed ordinals, or plain names) is the one list of what it exports: on Linux a linker
# version script is generated from the same file, so both builds export exactly the same names.
function(fieldbus_deliverable name)
  cmake_parse_arguments(ARG "" "DEF" "SOURCES;LINK" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  get_filename_component(def_path ${ARG_DEF} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES FIELDBUS_DEF ${def_path})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                            $<INSTALL_INTERFACE:include/fieldbus>)
  set_target_properties(${name} PROPERTIES PREFIX "lib" OUTPUT_NAME ${name})
  # The shipped deliverables (not the variants that tests build) are installed (cmake/Install.cmake).
  file(RELATIVE_PATH from_root ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT from_root MATCHES "^tests")
    set_property(GLOBAL APPEND PROPERTY FIELDBUS_DELIVERABLES ${name})
  endif()
  if(WIN32)
    get_filename_component(def ${ARG_DEF} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    fieldbus_windows_exports(${name} ${def})
    # One line per deliverable for scripts/check-windows: the DLL and the .def it must match.
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/deliverables/${name}.txt
         CONTENT "dll=$<TARGET_FILE:${name}>\ndef=${def}\n")
  else()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.map)
    file(STRINGS ${ARG_DEF} def_lines)
    set(symbols "")
    foreach(line IN LISTS def_lines)
      string(STRIP "${line}" line)
      if(line MATCHES "^(LIBRARY|EXPORTS)")
        continue()
      endif()
      if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)([ \t]+@[0-9]+)?([ \t]+NONAME)?$")
        string(APPEND symbols "    ${CMAKE_MATCH_1};\n")
      endif()
    endforeach()
    file(WRITE ${script} "{\n  global:\n${symbols}  local: *;\n};\n")
    target_link_options(${name} PRIVATE "-Wl,--version-script=${script}")
    # Sanitizer runtimes are resolved by the executable, so only plain builds forbid undefined
    # symbols in a deliverable.
    if(FIELDBUS_SANITIZE STREQUAL "" AND NOT FIELDBUS_FUZZ)
      target_link_options(${name} PRIVATE "-Wl,--no-undefined")
    endif()
    set_target_properties(${name} PROPERTIES LINK_DEPENDS ${ARG_DEF}
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  endif()
endfunction()

# fieldbus_test_code(<target>): a test executable's own sources are compiled with -Og in the
# optimised builds. The libraries under test keep their flags; the test sources, heavy with
# GoogleTest macros, compile in about half the time they take at -O2 (and debug better).
function(fieldbus_test_code name)
  if(NOT MSVC)
    target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Og>)
  endif()
endfunction()

# fieldbus_gtest(<name> SOURCES ... LINK ...): one test executable; every case runs as its own
# process under CTest (deliverables keep process-wide state). Its sources take GoogleTest and
# GoogleMock from the precompiled header of fieldbus_test_headers (tests/CMakeLists.txt).
function(fieldbus_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
  fieldbus_test_code(${name})
  if(TARGET fieldbus_test_headers)
    target_precompile_headers(${name} REUSE_FROM fieldbus_test_headers)
  endif()
  # Parameterised cases are named by their suite's name generator; the CTest name is the
  # GoogleTest name, without the printed parameter value appended.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES TIMEOUT 120 ${ARG_PROPERTIES})
endfunction()

# fieldbus_link_by_ordinal(<consumer> <library> ...) (Windows): links the consumer against each
# library through an import library of its own whose entries are NONAME, so the consumer imports
# every function by the ordinal of the library's .def (the FIELDBUS_DEF property of a
# deliverable), as programs bind libraries whose ordinals are part of their interface. The
# library's own import library (by name) stays as it is for everyone else.
function(fieldbus_link_by_ordinal consumer)
  foreach(library IN LISTS ARGN)
    get_target_property(def ${library} FIELDBUS_DEF)
    set(dir ${CMAKE_BINARY_DIR}/ordinal-imports)
    set(by_ordinal ${dir}/${library}.def)
    set(implib ${dir}/lib${library}.a)
    file(STRINGS ${def} def_lines)
    set(content "")
    foreach(line IN LISTS def_lines)
      if(line MATCHES "@[0-9]+" AND NOT line MATCHES "NONAME")
        string(APPEND content "${line} NONAME\n")
      else()
        string(APPEND content "${line}\n")
      endif()
    endforeach()
    file(WRITE ${by_ordinal} "${content}")
    add_custom_command(OUTPUT ${implib}
      COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:${library}> -DDEF=${by_ordinal}
              -DIMPLIB=${implib} -DNM=${CMAKE_NM} -DDLLTOOL=${CMAKE_DLLTOOL}
              -P ${FIELDBUS_CMAKE_DIR}/toolchains/stdcall-import-library.cmake
      DEPENDS ${library} ${by_ordinal} VERBATIM)
    add_custom_target(${consumer}_imports_${library} DEPENDS ${implib})
    add_dependencies(${consumer} ${consumer}_imports_${library})
    target_link_libraries(${consumer} PRIVATE ${implib})
  endforeach()
endfunction()
