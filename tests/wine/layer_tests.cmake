# The layer's own tests that use only the Windows API: one test, two implementations. Both builds
# include this file; the Windows build compiles each library's such tests against MinGW's headers,
# and the Linux build runs the result under Wine. A test file qualifies when every header it
# includes is a Windows API header, GoogleTest, a standard header or the program's resource.h (whose
# resources it then finds in its own module); one that includes any other header of ours tests the
# layer's insides and stays Linux-only.

set(NALVO_LAYER_TEST_LIBRARIES kernel32 user32 gdi32 shell32 winmm ole32)
set(NALVO_WINDOWS_API_HEADERS windows.h mmsystem.h shellapi.h shlobj.h objbase.h shobjidl.h)
set(NALVO_STANDARD_C_HEADERS assert.h ctype.h errno.h limits.h stdarg.h stddef.h stdint.h stdio.h
                             stdlib.h string.h time.h wchar.h)

# out_var: TRUE when the file includes nothing but the Windows API, GoogleTest and standard headers.
function(nalvo_uses_only_windows_api file out_var)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "#[ \t]*include[ \t]*\"resource\\.h\"")
      continue()
    endif()
    if(NOT line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      set(${out_var} FALSE PARENT_SCOPE)
      return()
    endif()
    set(header ${CMAKE_MATCH_1})
    if(NOT (header IN_LIST NALVO_WINDOWS_API_HEADERS OR header IN_LIST NALVO_STANDARD_C_HEADERS
            OR header MATCHES "^gtest/" OR NOT header MATCHES "[/.]"))
      set(${out_var} FALSE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out_var} TRUE PARENT_SCOPE)
endfunction()

# Sets NALVO_LAYER_API_TESTS to the libraries that have such tests, and NALVO_LAYER_API_TESTS_<lib>
# to each one's test files.
function(nalvo_find_layer_api_tests)
  set(found "")
  foreach(library IN LISTS NALVO_LAYER_TEST_LIBRARIES)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/${library}/tests/*.cpp)
    set(portable "")
    foreach(source IN LISTS sources)
      nalvo_uses_only_windows_api(${source} only_api)
      if(only_api)
        list(APPEND portable ${source})
      endif()
    endforeach()
    if(portable)
      list(APPEND found ${library})
      set(NALVO_LAYER_API_TESTS_${library} ${portable} PARENT_SCOPE)
    endif()
  endforeach()
  set(NALVO_LAYER_API_TESTS ${found} PARENT_SCOPE)
endfunction()

# The Windows build: one GoogleTest program per library, <library>_api_tests.exe, with the
# program's resources linked in (rc_object, from nalvo_compile_rc).
function(nalvo_add_layer_api_test_programs rc_object)
  nalvo_find_layer_api_tests()
  if(NOT NALVO_LAYER_API_TESTS)
    return()
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(library IN LISTS NALVO_LAYER_API_TESTS)
    set(target ${library}_api_tests)
    add_executable(${target} ${NALVO_LAYER_API_TESTS_${library}} ${rc_object})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src/app)
    add_dependencies(${target} nalvo_rc)
    nalvo_windows_options(${target})
    # Japanese text in a test is held in code page 932, as in the program.
    target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=CP932)
    target_link_libraries(${target} PRIVATE gtest_main ${NALVO_LAYER_TEST_LIBRARIES} uuid)
  endforeach()
endfunction()
