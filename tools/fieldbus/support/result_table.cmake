# Generates the tool's result-code table of one family from its public result header, so that
# the two cannot drift: every "/** text */" followed by "#define PREFIX_NAME number" becomes
# a row {number, "NAME", "first sentence of text"}.
#   cmake -DHEADER=include/CanopenResults.h -DPREFIX=RES_ -DFUNCTION=CanopenResultRows
#         -DOUTPUT=out.cpp -P result_table.cmake
file(STRINGS ${HEADER} lines)
set(rows "")
set(comment "")
set(inComment FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^/\\*\\*(.*)$")
    set(inComment TRUE)
    set(comment "${CMAKE_MATCH_1}")
  elseif(inComment)
    string(APPEND comment " ${line}")
  elseif(line MATCHES "^#define (${PREFIX}[A-Z0-9_]+) \\(?(-?[0-9]+)\\)?")
    set(name ${CMAKE_MATCH_1})
    set(value ${CMAKE_MATCH_2})
    string(REGEX REPLACE "\\*/.*$" "" text "${comment}")
    string(REGEX REPLACE "[ \t]+\\*[ \t]" " " text "${text}")
    string(REGEX REPLACE "[ \t]+" " " text "${text}")
    string(STRIP "${text}" text)
    # One line: the first sentence, and of a long one the part before its first semicolon.
    string(REGEX REPLACE "\\. .*$" "" text "${text}")
    string(REGEX REPLACE "\\.$" "" text "${text}")
    string(LENGTH "${text}" length)
    if(length GREATER 100)
      string(REGEX REPLACE ";.*$" "" text "${text}")
      string(LENGTH "${text}" length)
    endif()
    if(length GREATER 100)
      string(REGEX REPLACE ": [^:]*$" "" text "${text}")
    endif()
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(APPEND rows "    {${value}, \"${name}\", \"${text}\"},\n")
    set(comment "")
  else()
    set(comment "")
  endif()
  if(inComment AND line MATCHES "\\*/")
    set(inComment FALSE)
  endif()
endforeach()
set(content "// Generated from ${HEADER} by result_table.cmake: do not edit.
#include \"tools/fieldbus/support/result_codes.h\"

namespace fieldbus::tools {

std::span<const ResultRow> ${FUNCTION}() {
    static constexpr ResultRow kRows[] = {
${rows}    };
    return kRows;
}

}  // namespace fieldbus::tools
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} previous)
  if(previous STREQUAL content)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${content}")
