# SPDX-License-Identifier: Apache-2.0
# Finds Android's logging library. On a device build it is the system liblog;
# on a Debian host it is the packaged AOSP library (android-liblog-dev), whose
# header and library sit in "android" subfolders of the system directories.
#
# Defines AndroidLog::log.
find_path(AndroidLog_INCLUDE_DIR NAMES android/log.h PATH_SUFFIXES android)
find_library(AndroidLog_LIBRARY NAMES log PATH_SUFFIXES android)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(AndroidLog REQUIRED_VARS AndroidLog_LIBRARY AndroidLog_INCLUDE_DIR)

if(AndroidLog_FOUND AND NOT TARGET AndroidLog::log)
    add_library(AndroidLog::log UNKNOWN IMPORTED)
    set_target_properties(AndroidLog::log PROPERTIES
        IMPORTED_LOCATION "${AndroidLog_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${AndroidLog_INCLUDE_DIR}")
endif()
mark_as_advanced(AndroidLog_INCLUDE_DIR AndroidLog_LIBRARY)
