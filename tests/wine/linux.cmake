# The Windows build's tests, registered in the Linux build: they read the built Windows tree
# (NALVO_WIN32_BUILD_DIR) and run its programs under Wine (scenarios.py). The Linux halves of the
# two-sided tests, the constants table and the MCI probe, are built here against our layer.
set(NALVO_WIN32_BUILD_DIR ${CMAKE_SOURCE_DIR}/build/win32
    CACHE PATH "The Windows build tree (cmake/mingw-i686.cmake) whose programs the wine tests run")

set(NALVO_WINE_TESTS_DIR ${CMAKE_BINARY_DIR}/tests/wine)

# The constants table against our headers; it makes no call, and links the layer only for the
# published identifiers (COM's in ole32, the shell link's in shell32).
add_executable(nalvo_constants ${CMAKE_CURRENT_LIST_DIR}/constants/constants_table.cpp)
target_include_directories(nalvo_constants PRIVATE ${CMAKE_SOURCE_DIR}/platform/include
                                                   ${CMAKE_SOURCE_DIR}/src/app)
target_link_libraries(nalvo_constants PRIVATE platform_ole32 platform_shell32)

# The MCI probe against our layer.
add_executable(nalvo_mci_probe ${CMAKE_CURRENT_LIST_DIR}/probe/mci_probe.cpp
                               $<TARGET_OBJECTS:nalvo_resources>)
target_link_libraries(nalvo_mci_probe PRIVATE platform)

# The shortcut probe against our layer.
add_executable(nalvo_link_probe ${CMAKE_CURRENT_LIST_DIR}/probe/link_probe.cpp)
target_link_libraries(nalvo_link_probe PRIVATE platform)

set_target_properties(nalvo_constants nalvo_mci_probe nalvo_link_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                                 ${NALVO_WINE_TESTS_DIR})

set(nalvo_wine_runner ${NALVO_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/scenarios.py
    --win32-dir ${NALVO_WIN32_BUILD_DIR} --linux-dir ${NALVO_WINE_TESTS_DIR}
    --artifacts-dir ${NALVO_WINE_TESTS_DIR}/screenshots)

# Each scenario that scenarios.py --list names: those that read the executable as independent
# tools do need no Wine; the others run under Wine, each in a private prefix, X server and sound
# server. Making the prefix alone takes Wine up to half a minute, more on a loaded machine.
nalvo_script_list(listed ${CMAKE_CURRENT_LIST_DIR}/scenarios.py)
foreach(line IN LISTS listed)
  string(REPLACE " " ";" line "${line}")
  list(GET line 0 scenario)
  list(GET line 1 needs)
  string(REPLACE "-" "_" name wine_${scenario})
  if(needs STREQUAL "wine")
    add_test(NAME ${name} COMMAND ${NALVO_WITH_PULSE} ${nalvo_wine_runner} ${scenario})
    set_tests_properties(${name} PROPERTIES LABELS wine TIMEOUT 400)
  else()
    add_test(NAME ${name} COMMAND ${nalvo_wine_runner} ${scenario})
    set_tests_properties(${name} PROPERTIES LABELS wine TIMEOUT 60)
  endif()
endforeach()

# The layer's Windows-API tests, run against Wine's implementation of the same calls.
include(${CMAKE_CURRENT_LIST_DIR}/layer_tests.cmake)
nalvo_find_layer_api_tests()
foreach(library IN LISTS NALVO_LAYER_API_TESTS)
  add_test(NAME wine_api_${library}
           COMMAND ${NALVO_WITH_PULSE} ${nalvo_wine_runner} api ${library})
  set_tests_properties(wine_api_${library} PROPERTIES LABELS wine TIMEOUT 400)
endforeach()
