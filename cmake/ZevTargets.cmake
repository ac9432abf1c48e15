# Helpers shared by every folder's CMakeLists.txt.

# zev_add_library(<name> [DEPS <targets>...])
# One library made of every .cpp under the calling folder (see ZEV_LIBRARY_TYPE).
function(zev_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_library(${name} ${ZEV_LIBRARY_TYPE} ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# zev_platform_sources(<target> [DEPS <targets>...])
# Adds the calling folder's .cpp files (a Linux layer) to a subsystem library.
function(zev_platform_sources target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  target_sources(${target} PRIVATE ${sources})
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# zev_test_program(<variable>)
# The name of the calling folder's test program: <folder>_tests.
function(zev_test_program variable)
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(${variable} ${folder}_tests PARENT_SCOPE)
endfunction()

# zev_add_tests([LIBS <targets>...] [LAUNCHER <command>...])
# The calling folder's *Test.cpp files make one test program (see zev_test_program): a link
# costs more than most test files' compilation. CTest runs it once per file, as
# <folder>.<File>, narrowed to that file's tests with "--source=<File>", so each file's tests
# still share a process of their own. The CTest label is "unit" unless the file says
# otherwise in a line "// ctest-label: <label>".
function(zev_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;LAUNCHER" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp")
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  zev_test_program(exe)
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${ARG_LIBS} zev_testsupport)
  zev_test_code(${exe})
  foreach(src IN LISTS sources)
    get_filename_component(base "${src}" NAME_WE)
    file(STRINGS "${src}" label_line REGEX "^// ctest-label: " LIMIT_COUNT 1)
    set(label unit)
    if(label_line)
      string(REGEX REPLACE "^// ctest-label: *([a-z0-9]+).*" "\\1" label "${label_line}")
    endif()
    add_test(NAME ${folder}.${base} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${exe}> --source=${base})
    set_tests_properties(${folder}.${base} PROPERTIES LABELS "${label}" TIMEOUT 600)
  endforeach()
endfunction()

# zev_test_code(<target>)
# Test code is built without optimisation: it only drives the subsystems, which keep the
# build's, and optimising the test framework's expansions costs far more compile time than it
# saves in the run. The sanitizers see it all the same.
function(zev_test_code target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# Qt test programs: under the sanitizers, what Qt's libraries keep until exit is not
# reported as a leak.
set(ZEV_QT_LSAN "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/agent/lsan.supp")

# zev_offscreen_tests([ENVIRONMENT <NAME=value>...])
# Runs every test program of the calling folder without a display.
function(zev_offscreen_tests)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp")
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(environment "QT_QPA_PLATFORM=offscreen" "${ZEV_QT_LSAN}" ${ARG_ENVIRONMENT})
  foreach(src IN LISTS sources)
    get_filename_component(base "${src}" NAME_WE)
    set_tests_properties(${folder}.${base} PROPERTIES ENVIRONMENT "${environment}")
  endforeach()
endfunction()

# zev_add_screenshot_test(<test-name> <File> [SCREEN <WxHxD>] [LAUNCHER <command>...]
#                         [ARGS <arguments>...] [ENVIRONMENT <NAME=value>...])
# Runs the tests of <File>.cpp in the calling folder's test program under a real X server
# (Xvfb); their pictures go to <build>/screenshots, out of the sources. Left out where Xvfb is
# not installed.
function(zev_add_screenshot_test name source)
  cmake_parse_arguments(ARG "" "SCREEN" "LAUNCHER;ARGS;ENVIRONMENT" ${ARGN})
  zev_test_program(target)
  target_compile_definitions(${target} PRIVATE ZEV_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
  find_program(XVFB_RUN xvfb-run)
  if(NOT XVFB_RUN)
    return()
  endif()
  set(screen)
  if(ARG_SCREEN)
    set(screen -s "-screen 0 ${ARG_SCREEN}")
  endif()
  add_test(NAME ${name}
           COMMAND ${XVFB_RUN} -a ${screen} ${ARG_LAUNCHER} $<TARGET_FILE:${target}>
                   --source=${source} ${ARG_ARGS})
  set(environment "QT_QPA_PLATFORM=xcb" "${ZEV_QT_LSAN}" ${ARG_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES LABELS "xvfb" TIMEOUT 300 ENVIRONMENT "${environment}")
endfunction()
