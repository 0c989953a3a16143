# Toolchain for the Windows build: 32-bit Windows (i686) with Debian's mingw-w64 cross compiler.
#   cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(NALVO_MINGW_TRIPLET i686-w64-mingw32)
# The posix thread model, so that the C++ library has std::thread and std::mutex; linked
# statically, it adds no DLL.
foreach(lang C CXX)
  if(lang STREQUAL "C")
    set(names ${NALVO_MINGW_TRIPLET}-gcc-posix ${NALVO_MINGW_TRIPLET}-gcc)
  else()
    set(names ${NALVO_MINGW_TRIPLET}-g++-posix ${NALVO_MINGW_TRIPLET}-g++)
  endif()
  find_program(NALVO_MINGW_${lang} NAMES ${names})
  if(NOT NALVO_MINGW_${lang})
    list(JOIN names ", " looked_for)
    message(FATAL_ERROR
      "The ${lang} cross compiler for ${NALVO_MINGW_TRIPLET} was not found (looked for "
      "${looked_for}). "
      "Install Debian's mingw-w64 (apt-get install g++-mingw-w64-i686 binutils-mingw-w64-i686).")
  endif()
  set(CMAKE_${lang}_COMPILER ${NALVO_MINGW_${lang}})
endforeach()

# windres, which both builds use, is found with the resources (cmake/resources.cmake).

# Headers and libraries from the cross sysroot only; tools from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${NALVO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
