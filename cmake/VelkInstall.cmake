# Installation: the library with its SONAME links, the public headers under
# include/velk-mode-parser/<subsystem>/, a pkg-config file, a CMake package,
# and Debian packages through CPack. The host stand-ins install as their own
# library (libvelk-platform) with their own pkg-config file.
include(CMakePackageConfigHelpers)

set(VELK_INCLUDE_SUBDIR ${CMAKE_INSTALL_INCLUDEDIR}/velk-mode-parser)
set(VELK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VelkModeParser)

set(velk_install_targets velk-mode-parser)
if(TARGET velk-platform)
  list(APPEND velk_install_targets velk-platform)
endif()

install(TARGETS ${velk_install_targets}
  EXPORT VelkModeParserTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT runtime NAMELINK_COMPONENT development
  FILE_SET HEADERS DESTINATION ${VELK_INCLUDE_SUBDIR} COMPONENT development
)
install(EXPORT VelkModeParserTargets
  NAMESPACE VelkModeParser::
  DESTINATION ${VELK_CMAKE_DIR}
  COMPONENT development
)
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/templates/VelkModeParserConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VelkModeParserConfig.cmake
  INSTALL_DESTINATION ${VELK_CMAKE_DIR}
)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/VelkModeParserConfigVersion.cmake
  COMPATIBILITY SameMajorVersion
)
install(FILES
  ${PROJECT_BINARY_DIR}/VelkModeParserConfig.cmake
  ${PROJECT_BINARY_DIR}/VelkModeParserConfigVersion.cmake
  DESTINATION ${VELK_CMAKE_DIR}
  COMPONENT development
)

foreach(pc ${velk_install_targets})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/templates/${pc}.pc.in
                 ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT development)
endforeach()

# Debian packages: one of the runtime libraries, one of the development files.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velk-mode-parser)
set(CPACK_PACKAGE_VENDOR "velk-mode-parser developers")
set(CPACK_PACKAGE_CONTACT "velk-mode-parser developers <dev@velk.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Colour-mode service and calibration database for display panels")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The packages hold the target's code: label them with the target's Debian
# architecture, not the build machine's (which CPack would take).
# (A value given on the command line stands.)
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" velk_processor)
if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
elseif(velk_processor MATCHES "^(aarch64|arm64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif(velk_processor MATCHES "^(x86_64|amd64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
elseif(velk_processor MATCHES "^i[3-6]86$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
else()
  message(WARNING "No Debian architecture known for the processor "
    "'${CMAKE_SYSTEM_PROCESSOR}'; set CPACK_DEBIAN_PACKAGE_ARCHITECTURE.")
endif()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvelk-mode-parser1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libtinyxml2-9, libglib2.0-0, libstdc++6")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvelk-mode-parser-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libvelk-mode-parser1 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "velk-mode-parser shared libraries (libvelk-platform holds host-only stand-ins)")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "velk-mode-parser headers, pkg-config and CMake package files")
# The tool's package, when the tools are built.
if(TARGET velkcal)
  list(APPEND CPACK_COMPONENTS_ALL velkcal)
  set(CPACK_DEBIAN_VELKCAL_PACKAGE_NAME velkcal)
  set(CPACK_DEBIAN_VELKCAL_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_VELKCAL_PACKAGE_DEPENDS "libvelk-mode-parser1 (= ${PROJECT_VERSION}), libtinyxml2-9, libstdc++6")
  set(CPACK_COMPONENT_VELKCAL_DESCRIPTION "velkcal, the command-line tool that checks, explains and edits calibration files")
endif()
# The Python package's, when it is built: for the one Python 3 version it
# was built against (its module carries that version's ABI in its name).
if(TARGET velk-python)
  list(APPEND CPACK_COMPONENTS_ALL python)
  string(REPLACE "." ";" velk_python_parts "${VELK_PYTHON_VERSION}")
  list(GET velk_python_parts 0 velk_python_major)
  list(GET velk_python_parts 1 velk_python_minor)
  math(EXPR velk_python_next_minor "${velk_python_minor} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-velk)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "libvelk-mode-parser1 (= ${PROJECT_VERSION}), python3 (>= ${VELK_PYTHON_VERSION}), python3 (<< ${velk_python_major}.${velk_python_next_minor}), python3-numpy, libtinyxml2-9, libstdc++6")
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION "velk, the Python package that reads and edits calibration files with the library's own verdicts")
endif()
include(CPack)
