# What `cmake --install` puts beside the programs, for programs of one's own: the driver, the
# drawing library and the configured link as static libraries, their headers under
# include/epd2in13, and a pkg-config file (epd2in13.pc).

# The configured provider's objects, archived so that a program links them like any library.
add_library(epd_link_archive STATIC $<TARGET_OBJECTS:epd_link_${EPD_LINK}>)
set_target_properties(epd_link_archive PROPERTIES OUTPUT_NAME epd_link)

set(EPD_PACKAGE_HEADERS
    ${PROJECT_SOURCE_DIR}/driver/2in13_epd.h
    ${PROJECT_SOURCE_DIR}/link/epd_link.h
    ${PROJECT_SOURCE_DIR}/gui/epd_gui.h
    ${PROJECT_SOURCE_DIR}/gui/fonts.h)
set(EPD_PACKAGE_LIBS "")
if(EPD_LINK STREQUAL "host")
    list(APPEND EPD_PACKAGE_HEADERS ${PROJECT_SOURCE_DIR}/link/host/host_link.h)
elseif(EPD_LINK STREQUAL "wiringpi")
    set(EPD_PACKAGE_LIBS "-lwiringPi")
endif()

install(TARGETS epd_driver epd_gui epd_link_archive ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${EPD_PACKAGE_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/epd2in13)

# The prefix is found from where the file lies, so that an install with --prefix needs no other setting.
file(RELATIVE_PATH EPD_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/epd2in13.pc.in ${PROJECT_BINARY_DIR}/epd2in13.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/epd2in13.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
