# Included by `cmake --install`: where the systemd units and the Python package go, chosen from the
# prefix given then (`--prefix` included), not the one configured, so that an install under any
# prefix puts them where systemd and that prefix's Python look.

# A folder under the prefix, or an absolute one as it stands.
function(epd_under_prefix out folder)
    if(IS_ABSOLUTE "${folder}")
        set(${out} "${folder}" PARENT_SCOPE)
    else()
        set(${out} "${CMAKE_INSTALL_PREFIX}/${folder}" PARENT_SCOPE)
    endif()
endfunction()

# An install into the user's home folder (~/.local, say) is one user's: systemd reads user units from
# $XDG_DATA_HOME/systemd/user (~/.local/share/systemd/user) there, and never system units. A staged
# install (DESTDIR, as a package build makes) is the system's.
function(epd_home_install out)
    set(home FALSE)
    if(NOT "$ENV{HOME}" STREQUAL "" AND "$ENV{DESTDIR}" STREQUAL "")
        set(folder "$ENV{HOME}")
        cmake_path(IS_PREFIX folder "${CMAKE_INSTALL_PREFIX}" NORMALIZE home)
    endif()
    set(${out} ${home} PARENT_SCOPE)
endfunction()

# epd_install_unit(PROGRAM TEMPLATE KIND DIR FOLDER): the unit NAME.service of KIND (system or user)
# for the program PROGRAM (bin/NAME, say), made under FOLDER from TEMPLATE, whose @EPD_PROGRAM@ is the
# program where this install puts it, then installed in DIR (the cache option, under the prefix unless absolute). A user unit of a home
# install goes to share/systemd/user instead of DIR's default; a system unit in the default DIR is
# left out of a home install.
function(epd_install_unit program template kind dir folder)
    cmake_path(GET program FILENAME name)
    epd_home_install(home)
    if(home AND kind STREQUAL "system" AND dir STREQUAL "lib/systemd/system")
        message(STATUS "Left out: the system unit ${name}.service, as systemd reads none from a home folder")
        return()
    endif()
    if(home AND kind STREQUAL "user" AND dir STREQUAL "lib/systemd/user")
        set(dir share/systemd/user)
    endif()
    epd_under_prefix(destination "${dir}")
    epd_under_prefix(EPD_PROGRAM "${program}")
    # A folder for each place installed to, as installs of one build to two places may run at once.
    string(SHA256 place "$ENV{DESTDIR}:${destination}")
    string(SUBSTRING "${place}" 0 16 place)
    set(made "${folder}/${place}/${kind}/${name}.service")
    configure_file("${template}" "${made}" @ONLY)
    file(INSTALL "${made}" DESTINATION "${destination}")
endfunction()

# epd_install_python(DIR VERSION FILE...): the package's files into DIR/epd2in13, DIR being the cache
# option, or "" for Debian's layout: /usr/lib/python3/dist-packages for the system's prefix, the
# version's dist-packages under /usr/local (both on the path of Debian's interpreter), and the
# version's site-packages elsewhere (the user's site for ~/.local, a virtual environment's own).
function(epd_install_python dir version)
    if(dir STREQUAL "" AND CMAKE_INSTALL_PREFIX STREQUAL "/usr")
        set(dir lib/python3/dist-packages)
    elseif(dir STREQUAL "" AND CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
        set(dir lib/python${version}/dist-packages)
    elseif(dir STREQUAL "")
        set(dir lib/python${version}/site-packages)
    endif()
    epd_under_prefix(destination "${dir}")
    file(INSTALL ${ARGN} DESTINATION "${destination}/epd2in13")
endfunction()
