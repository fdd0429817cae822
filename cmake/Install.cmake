# Installs the library, its public headers, a CMake package config
# (find_package(CamDorvelUtils) -> CamDorvelUtils::camdorvel_utils) and a
# pkg-config file. The host stand-ins install only when they were built.
include(CMakePackageConfigHelpers)

set(CAMDORVEL_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/CamDorvelUtils")

# Run paths of installed files are a host matter: on a host the library finds
# the stand-ins beside it and liblog in its packaged folder, which is not on
# the loader's default path. A build for a device installs no run path at all:
# there the system libraries sit where the loader looks, and a host folder in
# a device file would be searched on the device.
get_filename_component(CAMDORVEL_LIBLOG_DIR "${AndroidLog_LIBRARY}" DIRECTORY)
set(CAMDORVEL_LIBRARY_RUNPATH "")
set(CAMDORVEL_COMMAND_RUNPATH "")
if(CAMDORVEL_HOST_SERVICES AND NOT CMAKE_SYSTEM_NAME STREQUAL "Android")
    set(CAMDORVEL_LIBRARY_RUNPATH "\$ORIGIN")
    if(NOT CAMDORVEL_LIBLOG_DIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
        list(APPEND CAMDORVEL_LIBRARY_RUNPATH "${CAMDORVEL_LIBLOG_DIR}")
    endif()
    set(CAMDORVEL_COMMAND_RUNPATH "\$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()
set_target_properties(camdorvel_utils PROPERTIES
    INSTALL_RPATH "${CAMDORVEL_LIBRARY_RUNPATH}"
    PUBLIC_HEADER "${CAMERA_PUBLIC_HEADERS};${VANTOR_PUBLIC_HEADERS}")

install(TARGETS camdorvel_utils
    EXPORT CamDorvelUtilsTargets
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    PUBLIC_HEADER DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
# The stand-ins are the "services" component: "cmake --install BUILD
# --component services" gives a prefix that holds them as a system holds its
# libdorvel and libselvane.
if(CAMDORVEL_HOST_SERVICES)
    set_target_properties(dorvel PROPERTIES
        PUBLIC_HEADER "${CMAKE_CURRENT_SOURCE_DIR}/platform/dorvel/include/Dorvel.h")
    set_target_properties(selvane PROPERTIES
        PUBLIC_HEADER "${CMAKE_CURRENT_SOURCE_DIR}/platform/selvane/include/selvane.h")
    install(TARGETS dorvel selvane
        EXPORT CamDorvelUtilsTargets
        COMPONENT services
        LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
        PUBLIC_HEADER DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
endif()
if(CAMDORVEL_BUILD_TOOLS AND TARGET camdorvel)
    set_target_properties(camdorvel PROPERTIES INSTALL_RPATH "${CAMDORVEL_COMMAND_RUNPATH}")
    install(TARGETS camdorvel RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()

install(EXPORT CamDorvelUtilsTargets
    NAMESPACE CamDorvelUtils::
    DESTINATION "${CAMDORVEL_INSTALL_CMAKEDIR}")
configure_package_config_file(
    "${CMAKE_CURRENT_LIST_DIR}/CamDorvelUtilsConfig.cmake.in"
    "${CMAKE_CURRENT_BINARY_DIR}/CamDorvelUtilsConfig.cmake"
    INSTALL_DESTINATION "${CAMDORVEL_INSTALL_CMAKEDIR}")
write_basic_package_version_file(
    "${CMAKE_CURRENT_BINARY_DIR}/CamDorvelUtilsConfigVersion.cmake"
    COMPATIBILITY SameMajorVersion)
install(FILES
    "${CMAKE_CURRENT_BINARY_DIR}/CamDorvelUtilsConfig.cmake"
    "${CMAKE_CURRENT_BINARY_DIR}/CamDorvelUtilsConfigVersion.cmake"
    DESTINATION "${CAMDORVEL_INSTALL_CMAKEDIR}")

file(RELATIVE_PATH CAMDORVEL_PC_TO_PREFIX "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
configure_file("${CMAKE_CURRENT_LIST_DIR}/camdorvel_utils.pc.in"
    "${CMAKE_CURRENT_BINARY_DIR}/camdorvel_utils.pc" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/camdorvel_utils.pc"
    DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
