# SPDX-License-Identifier: Apache-2.0
# The package files of an install: a CMake package config
# (find_package(CamDorvelUtils) gives CamDorvelUtils::camdorvel_utils) and a
# pkg-config file (camdorvel_utils), both carrying the project's version, in
# the Development component. The library, headers, command and stand-ins are
# installed by the folders that build them.
include(CMakePackageConfigHelpers)

set(CAMDORVEL_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/CamDorvelUtils")

install(EXPORT CamDorvelUtilsTargets
    NAMESPACE CamDorvelUtils::
    DESTINATION "${CAMDORVEL_INSTALL_CMAKEDIR}"
    COMPONENT Development)
configure_package_config_file(
    "${CMAKE_CURRENT_LIST_DIR}/CamDorvelUtilsConfig.cmake.in"
    "${CMAKE_CURRENT_BINARY_DIR}/CamDorvelUtilsConfig.cmake"
    INSTALL_DESTINATION "${CAMDORVEL_INSTALL_CMAKEDIR}")
# The SONAME changes with the major version, and so may the interface.
write_basic_package_version_file(
    "${CMAKE_CURRENT_BINARY_DIR}/CamDorvelUtilsConfigVersion.cmake"
    VERSION "${PROJECT_VERSION}"
    COMPATIBILITY SameMajorVersion)
install(FILES
    "${CMAKE_CURRENT_BINARY_DIR}/CamDorvelUtilsConfig.cmake"
    "${CMAKE_CURRENT_BINARY_DIR}/CamDorvelUtilsConfigVersion.cmake"
    DESTINATION "${CAMDORVEL_INSTALL_CMAKEDIR}"
    COMPONENT Development)

file(RELATIVE_PATH CAMDORVEL_PC_TO_PREFIX "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
configure_file("${CMAKE_CURRENT_LIST_DIR}/camdorvel_utils.pc.in"
    "${CMAKE_CURRENT_BINARY_DIR}/camdorvel_utils.pc" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/camdorvel_utils.pc"
    DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
    COMPONENT Development)
