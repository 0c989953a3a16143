# res/nalvo.rc compiled by windres, MinGW's, in both builds. The script is UTF-8, so windres is
# told code page 65001.
find_program(NALVO_WINDRES NAMES i686-w64-mingw32-windres windres)
if(NOT NALVO_WINDRES)
  message(FATAL_ERROR "i686-w64-mingw32-windres was not found. "
                      "Install Debian's binutils-mingw-w64-i686.")
endif()

# nalvo_compile_rc(OUT_VAR output-file format) format: res (a .res file) or coff (an object).
function(nalvo_compile_rc out_var output format)
  if(WIN32)
    set(include_dirs -I${CMAKE_SOURCE_DIR}/src/app -I${CMAKE_SOURCE_DIR}/res)
  else()
    set(include_dirs -I${CMAKE_SOURCE_DIR}/src/app -I${CMAKE_SOURCE_DIR}/res
        -I${CMAKE_SOURCE_DIR}/platform/include --preprocessor=${CMAKE_C_COMPILER}
        --preprocessor-arg=-E --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED)
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${NALVO_WINDRES} -c 65001 ${include_dirs} -O ${format}
            -i ${CMAKE_SOURCE_DIR}/res/nalvo.rc -o ${output}
    DEPENDS ${CMAKE_SOURCE_DIR}/res/nalvo.rc ${CMAKE_SOURCE_DIR}/src/app/resource.h
            ${CMAKE_SOURCE_DIR}/res/app.ico ${CMAKE_SOURCE_DIR}/res/tray.ico
    COMMENT "Compiling the resource script"
    VERBATIM)
  set(${out_var} ${output} PARENT_SCOPE)
endfunction()
