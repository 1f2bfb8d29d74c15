# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads variant, whose
# C++ library has std::thread).
#
# BRELO_WINDOWS_SDK (a CMake variable or the environment's) names a folder holding qt6-mingw/ and
# pcre2-mingw/ (tools/windows-sdk.sh makes one): then the whole program is built against them.
# Without it only the Qt-free parts can be built (tests/windows).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT BRELO_WINDOWS_SDK AND DEFINED ENV{BRELO_WINDOWS_SDK})
    set(BRELO_WINDOWS_SDK "$ENV{BRELO_WINDOWS_SDK}")
endif()
# try_compile projects read this file again and need the same answer.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRELO_WINDOWS_SDK)
# pkg-config must never answer with the build machine's own libraries (Linux's PCRE2 fails the
# link with "cannot find -lpcre2-8"): only the Windows ones are looked at.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/x86_64-w64-mingw32/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
if(BRELO_WINDOWS_SDK)
    list(APPEND CMAKE_FIND_ROOT_PATH ${BRELO_WINDOWS_SDK}/qt6-mingw ${BRELO_WINDOWS_SDK}/pcre2-mingw)
    list(APPEND CMAKE_PREFIX_PATH ${BRELO_WINDOWS_SDK}/qt6-mingw ${BRELO_WINDOWS_SDK}/pcre2-mingw)
    set(ENV{PKG_CONFIG_LIBDIR} "${BRELO_WINDOWS_SDK}/pcre2-mingw/lib/pkgconfig")
    # Qt's moc, rcc and uic are the build machine's (Debian's Qt 6 of the same version).
    set(QT_HOST_PATH /usr)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
