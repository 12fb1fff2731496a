# fieldbus_add_subfolders(): adds every direct subfolder of the current folder that has a
# CMakeLists.txt, so a new area (a test suite, a stand-in, a tool) needs no line elsewhere.
function(fieldbus_add_subfolders)
  file(GLOB parts LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(part IN LISTS parts)
    if(IS_DIRECTORY ${part} AND EXISTS ${part}/CMakeLists.txt)
      add_subdirectory(${part})
    endif()
  endforeach()
endfunction()
