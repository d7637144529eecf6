# Shared build helpers: warnings, sanitizers, layer libraries, tests and benchmarks.

function(tarvo_apply_sanitizer)
  if(TARVO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      message(FATAL_ERROR "TARVO_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
    endif()
    if(NOT TARVO_SANITIZE STREQUAL "")
      message(FATAL_ERROR "TARVO_FUZZ brings its own sanitizers; leave TARVO_SANITIZE empty")
    endif()
    # Coverage for libFuzzer in every library; the fuzz targets add libFuzzer's main when linked.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
    return()
  endif()
  if(TARVO_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=thread)
  elseif(TARVO_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g)
    add_link_options(-fsanitize=address,undefined)
  elseif(NOT TARVO_SANITIZE STREQUAL "")
    message(FATAL_ERROR "TARVO_SANITIZE must be empty, thread or address")
  endif()
endfunction()

function(tarvo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# A layer library built from every source below the calling folder.
# Sources are globbed so that new files join their layer without editing this list.
function(tarvo_layer_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${pattern}")
  endforeach()
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  if(NOT srcs)
    # A layer with no sources yet still offers its include path and dependencies.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${srcs} ${hdrs})
  # Automatic moc reruns only when a header it has already read changes, so a Q_OBJECT header
  # that joins through the glob would go without its meta-object code. When the set of headers
  # changes, the moc step's stamp is removed, which makes it run again.
  set(header_list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_headers.txt)
  set(old_headers "")
  if(EXISTS ${header_list_file})
    file(READ ${header_list_file} old_headers)
  endif()
  if(NOT old_headers STREQUAL "${hdrs}")
    file(WRITE ${header_list_file} "${hdrs}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  tarvo_warnings(${name})
endfunction()

# Adds every direct subfolder that has its own CMakeLists.txt.
function(tarvo_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# tarvo_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [ENV K=V ...])
# Labels: unit, interop, gui, timing, integration; "tsan" and "asan" mark tests that also run in the
# ThreadSanitizer and AddressSanitizer builds. A sanitizer build only builds the tests
# that carry its label.
function(tarvo_add_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(TARVO_SANITIZE STREQUAL "thread" AND NOT "tsan" IN_LIST ARG_LABELS)
    return()
  endif()
  if(TARVO_SANITIZE STREQUAL "address" AND NOT "asan" IN_LIST ARG_LABELS)
    return()
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${ARG_NAME} PRIVATE
    TARVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TARVO_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    TARVO_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/../shared/samples"
    TARVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  tarvo_warnings(${ARG_NAME})
  gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 TEST_LIST ${ARG_NAME}_TESTS)

  # gtest_discover_tests flattens list-valued properties (two labels become a label and a stray
  # property name), so the properties are set by a script that CTest reads after the discovered
  # test list.
  set(env QT_QPA_PLATFORM=offscreen ${ARG_ENV})
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_properties.cmake")
  file(WRITE ${script}
    "if(${ARG_NAME}_TESTS)\n"
    "  set_tests_properties(\${${ARG_NAME}_TESTS} PROPERTIES\n"
    "    LABELS \"${ARG_LABELS}\" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT \"${env}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# tarvo_add_benchmark(NAME name SOURCES ... [LIBS ...])
function(tarvo_add_benchmark)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${ARG_NAME} PRIVATE
    TARVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TARVO_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/../shared/samples"
    TARVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  tarvo_warnings(${ARG_NAME})
  set_property(GLOBAL APPEND PROPERTY TARVO_BENCHMARKS ${ARG_NAME})
endfunction()

# tarvo_use_standin(target standin MACRO)
# Gives `target` the absolute path of the stand-in library `standin` in the compile definition
# MACRO and builds the stand-in before it. Does nothing when `target` was not created (a
# sanitizer build skips tests without its label).
function(tarvo_use_standin target standin macro)
  if(TARGET ${target})
    add_dependencies(${target} ${standin})
    target_compile_definitions(${target} PRIVATE ${macro}="$<TARGET_FILE:${standin}>")
  endif()
endfunction()
