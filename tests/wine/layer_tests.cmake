# The layer's own tests that use only the Windows API: one test, two implementations. Both builds
# include this file; the Windows build compiles each library's such tests against MinGW's headers,
# and the Linux build runs the result under Wine. Such a test is named for it:
# platform/<library>/tests/*_api_test.cpp. It includes only Windows API headers, GoogleTest,
# standard headers, the program's resource.h (whose resources it then finds in its own module) and
# the shared test tools of tests/support that use the Windows API alone; the MinGW build, which
# sees no header of the layer, holds it to that.

set(NALVO_LAYER_TEST_LIBRARIES kernel32 user32 gdi32 shell32 winmm ole32)

# Sets NALVO_LAYER_API_TESTS to the libraries that have such tests, and NALVO_LAYER_API_TESTS_<lib>
# to each one's test files.
function(nalvo_find_layer_api_tests)
  set(found "")
  foreach(library IN LISTS NALVO_LAYER_TEST_LIBRARIES)
    file(GLOB portable CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/${library}/tests/*_api_test.cpp)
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
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src/app ${CMAKE_SOURCE_DIR}/tests/support)
    add_dependencies(${target} nalvo_rc)
    nalvo_windows_options(${target})
    # Japanese text in a test is held in code page 932, as in the program.
    target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=CP932)
    target_link_libraries(${target} PRIVATE gtest_main ${NALVO_LAYER_TEST_LIBRARIES} uuid)
  endforeach()
endfunction()
