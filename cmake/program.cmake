# The program's sources, the same on both platforms. Their string literals are code page 932.
set(NALVO_PROGRAM_SOURCES
  ${CMAKE_SOURCE_DIR}/src/app/commandline.cpp
  ${CMAKE_SOURCE_DIR}/src/app/main.cpp
  ${CMAKE_SOURCE_DIR}/src/player/player.cpp
  ${CMAKE_SOURCE_DIR}/src/player/progress.cpp
  ${CMAKE_SOURCE_DIR}/src/shell/sendto.cpp
  ${CMAKE_SOURCE_DIR}/src/about/about.cpp
)

# The Windows build's programs link their runtimes statically, so they need only the system's own
# DLLs.
function(nalvo_windows_options target)
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
endfunction()

# Compiler options for the program's own sources.
function(nalvo_program_options target)
  target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=CP932)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src/app ${CMAKE_SOURCE_DIR}/src/player
                             ${CMAKE_SOURCE_DIR}/src/shell ${CMAKE_SOURCE_DIR}/src/about)
endfunction()
