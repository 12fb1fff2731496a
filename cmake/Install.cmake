# Installation: `cmake --install build --prefix P [--component C]` puts
#   runtime      the deliverables (P/lib), with the names they load each other by
#   development  the public headers (P/include/fieldbus), the CMake package and pkg-config files
#   simulation   the stand-ins of the outside libraries (P/lib)
#   tools        the command-line programs (P/bin)
#   python       the ctypes package fieldbus (P/lib/python3/site-packages: PYTHONPATH)
# Libraries find each other beside themselves ($ORIGIN), programs in ../lib, so nothing needs
# LD_LIBRARY_PATH after installation.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Every target defined in a folder and its subfolders.
function(fieldbus_collect_targets dir out)
  get_property(here DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    fieldbus_collect_targets(${sub} more)
    list(APPEND here ${more})
  endforeach()
  set(${out} ${here} PARENT_SCOPE)
endfunction()

function(fieldbus_install)
  get_property(deliverables GLOBAL PROPERTY FIELDBUS_DELIVERABLES)
  set(fieldbus_pkg_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Fieldbus)
  # The .pc files name the prefix relative to themselves, so `--prefix` at install time holds.
  file(RELATIVE_PATH FIELDBUS_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  foreach(name IN LISTS deliverables)
    install(TARGETS ${name} EXPORT FieldbusTargets
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
                    NAMELINK_COMPONENT runtime
            RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
    set(FIELDBUS_PC_NAME ${name})
    configure_file(${FIELDBUS_CMAKE_DIR}/fieldbus.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${name}.pc
            DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
  endforeach()
  file(GLOB headers ${PROJECT_SOURCE_DIR}/include/*.h)
  install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/fieldbus COMPONENT development)
  install(EXPORT FieldbusTargets NAMESPACE Fieldbus:: DESTINATION ${fieldbus_pkg_dir}
          COMPONENT development)
  configure_package_config_file(${FIELDBUS_CMAKE_DIR}/FieldbusConfig.cmake.in
    ${CMAKE_BINARY_DIR}/FieldbusConfig.cmake INSTALL_DESTINATION ${fieldbus_pkg_dir})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/FieldbusConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/FieldbusConfig.cmake
                ${CMAKE_BINARY_DIR}/FieldbusConfigVersion.cmake
          DESTINATION ${fieldbus_pkg_dir} COMPONENT development)

  # The stand-ins are in the export set too: deliverables linked against outside libraries
  # (PellamU against Kestrel, Calder against the board libraries) name them as their dependencies.
  fieldbus_collect_targets(${PROJECT_SOURCE_DIR}/sim sim_targets)
  foreach(target IN LISTS sim_targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      install(TARGETS ${target} EXPORT FieldbusTargets
                                LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT simulation
                                RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT simulation)
    endif()
  endforeach()
  fieldbus_collect_targets(${PROJECT_SOURCE_DIR}/tools tool_targets)
  foreach(target IN LISTS tool_targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
    endif()
  endforeach()
  # The package finds the libraries in the lib folder above it.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/fieldbus
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/python3/site-packages COMPONENT python
          FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
endfunction()
