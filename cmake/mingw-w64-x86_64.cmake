# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX thread model, whose g++ has
# std::thread and std::expected). Test programs run under Wine, so ctest works on this machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries and headers come from the mingw sysroot only; the host's /usr/include and its
# libraries are built for another system and must never be picked up by a find_* call.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own run-time libraries are linked in, so the programs start under Wine without
# a search path for the mingw DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(HUSHMARK_WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(HUSHMARK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HUSHMARK_WINE})
endif()
