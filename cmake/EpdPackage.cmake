# What `cmake --install` puts beside the programs, for programs of one's own:
#   - the C++ API (headers epd2in13/*.hpp) and, for the show's procedural API, the driver, the
#     controller under it and the drawing library with their headers, all as static libraries;
#   - the configured link (libepd_link.a) and the emulated panel as a link of its own
#     (libepd_link_sim.a with libepd_emulator.a and libepd_imageio.a);
#   - a CMake package (find_package(epd2in13 CONFIG): targets epd2in13::epd2in13 and epd2in13::sim)
#     and pkg-config files (epd2in13.pc, epd2in13-sim.pc).
include(CMakePackageConfigHelpers)

# The providers' objects, archived so that a program links them like any library.
add_library(epd_link_archive STATIC $<TARGET_OBJECTS:epd_link_${EPD_LINK}>)
set_target_properties(epd_link_archive PROPERTIES OUTPUT_NAME epd_link)
add_library(epd_link_sim_archive STATIC $<TARGET_OBJECTS:epd_link_sim>)
set_target_properties(epd_link_sim_archive PROPERTIES OUTPUT_NAME epd_link_sim)

set(EPD_PACKAGE_HEADERS
    ${PROJECT_SOURCE_DIR}/driver/2in13_epd.h
    ${PROJECT_SOURCE_DIR}/controller/epd_controller.h
    ${PROJECT_SOURCE_DIR}/controller/epd_commands.h
    ${PROJECT_SOURCE_DIR}/board/epd_board.h
    ${PROJECT_SOURCE_DIR}/link/epd_link.h
    ${PROJECT_SOURCE_DIR}/gui/epd_gui.h
    ${PROJECT_SOURCE_DIR}/gui/fonts.h)
set(EPD_PACKAGE_LIBS "")
set(EPD_CMAKE_LINK_EXTRA "")
if(EPD_LINK STREQUAL "host")
    list(APPEND EPD_PACKAGE_HEADERS ${PROJECT_SOURCE_DIR}/link/host/host_link.h)
elseif(EPD_LINK STREQUAL "wiringpi")
    set(EPD_PACKAGE_LIBS "-lwiringPi")
    set(EPD_CMAKE_LINK_EXTRA "${EPD_WIRINGPI_LIBRARY}")
endif()

install(TARGETS epd_canvas epd_text epd_panel epd_driver epd_controller epd_gui epd_link_archive
                epd_link_sim_archive epd_emulator epd_imageio
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${EPD_PACKAGE_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/epd2in13)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/api/include/epd2in13 DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# pkg-config: the prefix is found from where the file lies, so that an install with --prefix needs
# no other setting.
file(RELATIVE_PATH EPD_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
foreach(pc epd2in13 epd2in13-sim)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# CMake package. The archives are named in link order (the API, then the libraries under it, then
# the link), which the imported targets keep as they stand.
set(EPD_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/epd2in13)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/epd2in13Config.cmake.in
    ${PROJECT_BINARY_DIR}/epd2in13Config.cmake
    INSTALL_DESTINATION ${EPD_CMAKE_DIR}
    PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/epd2in13ConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/epd2in13Config.cmake ${PROJECT_BINARY_DIR}/epd2in13ConfigVersion.cmake
        DESTINATION ${EPD_CMAKE_DIR})
