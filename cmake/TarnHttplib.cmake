# cpp-httplib for the test server and the development server: its own CMake package first
# (vcpkg and upstream installs ship one), Debian's pkg-config file second.
# Sets TARN_HTTPLIB to the target to link.
if(NOT TARN_HTTPLIB)
    find_package(httplib CONFIG QUIET)
    if(TARGET httplib::httplib)
        set(TARN_HTTPLIB httplib::httplib)
    else()
        find_package(PkgConfig REQUIRED)
        pkg_check_modules(TARN_HTTPLIB_PC REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
        set(TARN_HTTPLIB PkgConfig::TARN_HTTPLIB_PC)
    endif()
    find_package(Threads REQUIRED)
endif()
