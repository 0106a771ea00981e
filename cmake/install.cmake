# The installation: bin/ and params/ side by side, since the programs find their parameters from their own
# place, and the library with its C headers, a CMake package and a pkg-config file.

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(package_directory ${CMAKE_INSTALL_LIBDIR}/cmake/ZQMin)

install(TARGETS ZQMin EXPORT ZQMin INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/zqmin TYPE INCLUDE FILES_MATCHING PATTERN "*.h" PATTERN records EXCLUDE)
install(FILES ${parameter_files} DESTINATION params)

file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_PREFIX}/bin ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(zqmin ko_kod PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
install(TARGETS zqmin ko_kod DESTINATION bin)

install(EXPORT ZQMin NAMESPACE ZQMin:: FILE ZQMinConfig.cmake DESTINATION ${package_directory})
write_basic_package_version_file(ZQMinConfigVersion.cmake COMPATIBILITY SameMajorVersion)

# Relative to its own place, so that an installation can be moved.
file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(cmake/zqmin.pc.in zqmin.pc @ONLY)

install(FILES ${PROJECT_BINARY_DIR}/ZQMinConfigVersion.cmake DESTINATION ${package_directory})
install(FILES ${PROJECT_BINARY_DIR}/zqmin.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
