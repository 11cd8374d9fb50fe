# The Python package (bindings/python/): built where pybind11 and Debian's Python headers are found. Debian's
# interpreter is the one asked, whatever other python3 comes first on PATH, because only it has
# Debian's packages (pybind11, pytest, PIL, numpy).
option(EPD_BUILD_PYTHON "Build the Python package where pybind11 and the Python headers are installed" ON)

set(EPD_PYTHON_MODULE FALSE)
if(EPD_BUILD_PYTHON AND (EPD_SANITIZE OR EPD_FUZZ))
    # An instrumented extension module needs the sanitizer runtime preloaded into the interpreter.
    message(STATUS "Python package: not built with the sanitizers (the default build has it)")
elseif(EPD_BUILD_PYTHON)
    if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
        set(Python3_EXECUTABLE /usr/bin/python3)
    endif()
    find_package(Python3 COMPONENTS Interpreter Development.Module QUIET)
    if(Python3_FOUND)
        find_package(pybind11 CONFIG QUIET)
    endif()
    if(Python3_FOUND AND pybind11_FOUND)
        set(EPD_PYTHON_MODULE TRUE)
        # The module is a shared object, so every library it takes in is built position-independent.
        set(CMAKE_POSITION_INDEPENDENT_CODE ON)
        message(STATUS "Python package: built for ${Python3_EXECUTABLE} (${Python3_VERSION}), pybind11 ${pybind11_VERSION}")
    else()
        message(STATUS "Python package: not built (dev/scripts/setup installs pybind11-dev and python3-dev)")
    endif()
endif()
