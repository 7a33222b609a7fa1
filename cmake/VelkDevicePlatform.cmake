# The device's own system libraries for a device build (VELK_DEVICE_BUILD):
#
#   Android logging       <android/log.h>           liblog        (__android_log_print)
#   system properties     <cutils/properties.h>     libcutils     (property_get)
#   debug-log handler     <display/debug_handler.h> libdisplaydebug (display::DebugHandler)
#
# Each is looked for in the device sysroot (VELK_DEVICE_SYSROOT, by default
# CMAKE_SYSROOT): its usr/include and include, its usr/lib and lib (also
# under the target's multiarch directory and an android/ directory). The
# logging header and library are then also looked for where the build looks
# by default, which finds Debian's android-liblog-dev. The properties and
# the handler come from the sysroot only: Debian's android-libcutils-dev has
# the header but not the call. Any header or library can also be given
# directly (VELK_LOG_INCLUDE_DIR, VELK_LOG_LIBRARY, VELK_PROPERTIES_...,
# VELK_DEBUG_HANDLER_...). Each interface is then compiled and linked once,
# so that a header or library that lacks a call fails here, by name.
#
# Defines velk::device-platform, an interface target of the three.
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)

set(VELK_DEVICE_SYSROOT "${CMAKE_SYSROOT}" CACHE PATH
  "Device sysroot holding the headers and libraries of the device's logging, properties and debug-log handler")

set(velk_device_include_hints "")
set(velk_device_library_hints "")
if(VELK_DEVICE_SYSROOT)
  foreach(dir usr/include include)
    list(APPEND velk_device_include_hints ${VELK_DEVICE_SYSROOT}/${dir})
  endforeach()
  foreach(dir usr/lib lib)
    if(CMAKE_LIBRARY_ARCHITECTURE)
      list(APPEND velk_device_library_hints
        ${VELK_DEVICE_SYSROOT}/${dir}/${CMAKE_LIBRARY_ARCHITECTURE})
    endif()
    list(APPEND velk_device_library_hints ${VELK_DEVICE_SYSROOT}/${dir})
  endforeach()
endif()

# velk_find_device_part(PREFIX HEADER LIBRARY_NAME DESCRIPTION [DEFAULT_PATHS])
# Sets PREFIX_INCLUDE_DIR and PREFIX_LIBRARY in the cache; appends what is
# missing to velk_device_missing.
function(velk_find_device_part prefix header library what)
  cmake_parse_arguments(ARG "DEFAULT_PATHS" "" "" ${ARGN})
  # The sysroot's own paths, as given: not re-rooted by a cross build.
  find_path(${prefix}_INCLUDE_DIR ${header}
    HINTS ${velk_device_include_hints} PATH_SUFFIXES android
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
    DOC "Directory holding <${header}> (${what})")
  find_library(${prefix}_LIBRARY ${library}
    HINTS ${velk_device_library_hints} PATH_SUFFIXES android
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
    DOC "lib${library} of the device (${what})")
  if(ARG_DEFAULT_PATHS)
    find_path(${prefix}_INCLUDE_DIR ${header} PATH_SUFFIXES android)
    find_library(${prefix}_LIBRARY ${library} PATH_SUFFIXES android)
  endif()
  set(missing ${velk_device_missing})
  if(NOT ${prefix}_INCLUDE_DIR)
    list(APPEND missing "  the header <${header}> of the ${what} (set VELK_DEVICE_SYSROOT or ${prefix}_INCLUDE_DIR)")
  endif()
  if(NOT ${prefix}_LIBRARY)
    list(APPEND missing "  the library lib${library} of the ${what} (set VELK_DEVICE_SYSROOT or ${prefix}_LIBRARY)")
  endif()
  set(velk_device_missing ${missing} PARENT_SCOPE)
endfunction()

# velk_check_device_part(PREFIX DESCRIPTION SOURCE)
# Compiles and links SOURCE against the part; a failure names the part.
function(velk_check_device_part prefix what source)
  # A new header or library gives a new check.
  string(SHA1 key "${${prefix}_INCLUDE_DIR};${${prefix}_LIBRARY};${source}")
  string(SUBSTRING "${key}" 0 12 key)
  set(result VELK_${prefix}_LINKS_${key})
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_QUIET ON)
  set(CMAKE_REQUIRED_INCLUDES ${${prefix}_INCLUDE_DIR})
  set(CMAKE_REQUIRED_LIBRARIES ${${prefix}_LIBRARY})
  check_cxx_source_compiles("${source}" ${result})
  cmake_pop_check_state()
  if(NOT ${result})
    unset(${result} CACHE)
    message(FATAL_ERROR "Device build: the ${what} in ${${prefix}_INCLUDE_DIR} "
      "and ${${prefix}_LIBRARY} does not compile and link a call of it; see "
      "CMakeFiles/CMakeError.log. Give the device's own with "
      "VELK_DEVICE_SYSROOT or ${prefix}_INCLUDE_DIR and ${prefix}_LIBRARY.")
  endif()
endfunction()

set(velk_device_missing "")
velk_find_device_part(VELK_LOG android/log.h log "Android logging call" DEFAULT_PATHS)
velk_find_device_part(VELK_PROPERTIES cutils/properties.h cutils "system-property call")
velk_find_device_part(VELK_DEBUG_HANDLER display/debug_handler.h displaydebug "display debug-log handler")
if(velk_device_missing)
  list(JOIN velk_device_missing "\n" missing)
  message(FATAL_ERROR "Device build: not found\n${missing}\n"
    "The device sysroot searched: '${VELK_DEVICE_SYSROOT}'.")
endif()

velk_check_device_part(VELK_LOG "Android logging call" [=[
#include <android/log.h>
int main() { return __android_log_print(ANDROID_LOG_INFO, "t", "%d", 1) < 0; }
]=])
velk_check_device_part(VELK_PROPERTIES "system-property call" [=[
#include <cutils/properties.h>
int main() {
  char value[PROPERTY_VALUE_MAX];
  return property_get("k", value, nullptr) < 0;
}
]=])
velk_check_device_part(VELK_DEBUG_HANDLER "display debug-log handler" [=[
#include <display/debug_handler.h>
int main() {
  display::DebugHandler* h = display::DebugHandler::debug_handler_;
  if ((display::DebugHandler::log_mask_ & 128) != 0) h->Info("%s", "i");
  h->Warning("%s", "w");
  h->Error("%s", "e");
  return 0;
}
]=])

add_library(velk-device-platform INTERFACE)
add_library(velk::device-platform ALIAS velk-device-platform)
target_include_directories(velk-device-platform SYSTEM INTERFACE
  ${VELK_LOG_INCLUDE_DIR} ${VELK_PROPERTIES_INCLUDE_DIR}
  ${VELK_DEBUG_HANDLER_INCLUDE_DIR})
target_link_libraries(velk-device-platform INTERFACE
  ${VELK_LOG_LIBRARY} ${VELK_PROPERTIES_LIBRARY} ${VELK_DEBUG_HANDLER_LIBRARY})
message(STATUS "Device build: logging ${VELK_LOG_LIBRARY}, properties "
  "${VELK_PROPERTIES_LIBRARY}, debug-log handler ${VELK_DEBUG_HANDLER_LIBRARY}")
