# What `cmake --install` puts beside the programs, for programs of one's own:
#   - the one library of the C++ API (headers epd2in13/*.hpp) with every link this machine builds,
#     as static libraries: the API, the controller, the links, the emulated panel, imageio, the fonts;
#   - the defaults, one small archive each: libepd_default_link.a (EPD_LINK, the hardware link on a
#     build for a Pi) and libepd_default_emulated.a (the emulated panel);
#   - the classic C interface (the driver, the drawing library and the GPIO library's names:
#     libepd_driver.a, libepd_gui.a, libepd_classic_link.a) with its headers;
#   - the picture conversion (epd2in13/image.hpp: libepd_imageconv.a, with libepd_cli.a, the
#     command line its options are declared for);
#   - a CMake package (find_package(epd2in13 CONFIG): targets epd2in13::epd2in13, epd2in13::sim,
#     epd2in13::classic and epd2in13::image) and pkg-config files (epd2in13.pc, epd2in13-sim.pc,
#     epd2in13-classic.pc, epd2in13-image.pc).
# Headers install under include/epd2in13 and are reached as <epd2in13/...>.
include(CMakePackageConfigHelpers)

add_library(epd_default_link_archive STATIC $<TARGET_OBJECTS:epd_default_link_build>)
set_target_properties(epd_default_link_archive PROPERTIES OUTPUT_NAME epd_default_link)
add_library(epd_default_emulated_archive STATIC $<TARGET_OBJECTS:epd_default_link_emulated>)
set_target_properties(epd_default_emulated_archive PROPERTIES OUTPUT_NAME epd_default_emulated)

# The classic interface's headers; the C++ API's are in include/epd2in13.
set(EPD_CLASSIC_HEADERS
    ${PROJECT_SOURCE_DIR}/classic/driver/2in13_epd.h
    ${PROJECT_SOURCE_DIR}/classic/link/epd_classic_link.h
    ${PROJECT_SOURCE_DIR}/lib/link/epd_link.h
    ${PROJECT_SOURCE_DIR}/lib/controller/epd_controller.h
    ${PROJECT_SOURCE_DIR}/lib/models/epd_commands.h
    ${PROJECT_SOURCE_DIR}/lib/models/model_sequences.h
    ${PROJECT_SOURCE_DIR}/lib/models/panel_2in13_bwr.h
    ${PROJECT_SOURCE_DIR}/lib/board/epd_board.h
    ${PROJECT_SOURCE_DIR}/classic/gui/epd_gui.h
    ${PROJECT_SOURCE_DIR}/lib/fonts/fonts.h)

install(TARGETS epd_canvas epd_text epd_panel epd_controller epd_link epd_host_link epd_emulated epd_panel_picture epd_imageio epd_fonts epd_quoted
                epd_models epd_default_link_archive epd_default_emulated_archive epd_driver epd_gui epd_classic_link
                epd_imageconv epd_cli
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${EPD_CLASSIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/epd2in13)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/epd2in13
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The libraries in link order, after the API's own; the default archive goes last, after the link
# choice that asks for it.
set(EPD_PC_LIBS "-lepd_controller -lepd_link -lepd_host_link -lepd_emulated -lepd_panel_picture -lepd_imageio -lepd_fonts -lepd_models -lepd_quoted -l${CMAKE_DL_LIBS}")
set(EPD_CMAKE_LIBS "libepd_controller.a;libepd_link.a;libepd_host_link.a;libepd_emulated.a;libepd_panel_picture.a;libepd_imageio.a;libepd_fonts.a;libepd_models.a;libepd_quoted.a")

# pkg-config: the prefix is found from where the file lies, so that an install with --prefix needs
# no other setting.
file(RELATIVE_PATH EPD_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
foreach(pc epd2in13 epd2in13-sim epd2in13-classic epd2in13-image)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# CMake package. The archives are named in link order (the API, then the libraries under it), which
# the imported targets keep as they stand.
set(EPD_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/epd2in13)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/epd2in13Config.cmake.in
    ${PROJECT_BINARY_DIR}/epd2in13Config.cmake
    INSTALL_DESTINATION ${EPD_CMAKE_DIR}
    PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/epd2in13ConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/epd2in13Config.cmake ${PROJECT_BINARY_DIR}/epd2in13ConfigVersion.cmake
        DESTINATION ${EPD_CMAKE_DIR})

# Each program's manual page and bash completion (dev/gen/manuals), where man and bash-completion
# look for them under the prefix.
get_property(EPD_MANUAL_PROGRAMS GLOBAL PROPERTY EPD_MANUAL_PROGRAMS)
foreach(program ${EPD_MANUAL_PROGRAMS})
    install(FILES ${EPD_MANUALS_DIR}/man1/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${EPD_MANUALS_DIR}/completions/${program} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()

# The systemd units of epd-clock and epd-web, for the system and for one user, made at install time
# (cmake/EpdInstallPlaces.cmake) so that they name the programs where that install put them. The
# default places are where systemd looks for a /usr or /usr/local install; a home install
# (~/.local) gets the user units only, in ~/.local/share/systemd/user.
set(EPD_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Where the system units are installed, under the prefix unless absolute")
set(EPD_SYSTEMD_USER_UNIT_DIR "lib/systemd/user" CACHE STRING
    "Where the user units are installed, under the prefix unless absolute (share/systemd/user for a home install)")
install(CODE "include(\"${CMAKE_CURRENT_LIST_DIR}/EpdInstallPlaces.cmake\")")
foreach(program epd-clock epd-web)
    install(CODE "epd_install_unit(${CMAKE_INSTALL_BINDIR}/${program} \"${PROJECT_SOURCE_DIR}/programs/${program}/${program}.service.in\" system
        \"${EPD_SYSTEMD_UNIT_DIR}\" \"${PROJECT_BINARY_DIR}/units\")
    epd_install_unit(${CMAKE_INSTALL_BINDIR}/${program} \"${PROJECT_SOURCE_DIR}/programs/${program}/${program}-user.service.in\" user
        \"${EPD_SYSTEMD_USER_UNIT_DIR}\" \"${PROJECT_BINARY_DIR}/units\")")
endforeach()
