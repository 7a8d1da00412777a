# Declaring deliverables and their tests.
#
#   arrabel_library(Name SOURCES ... [LIBS ...] [PRIVATE_LIBS ...])
#   arrabel_program(Name SOURCES ... [LIBS ...] [GUI])
#   arrabel_test(name SOURCES ... [LIBS ...] [DB] [GUI] [LABELS ...] [TIMEOUT s])
#
# A test with DB gets its own fresh database cloned from the harness's
# template; with GUI it runs under Qt's offscreen platform with the
# message-box responder installed. Labels: unit (neither), db, gui.

function(arrabel_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET default)
  set_property(GLOBAL APPEND PROPERTY ARRABEL_DELIVERABLES ${name})
endfunction()

function(arrabel_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY ARRABEL_DELIVERABLES ${name})
endfunction()

# The target "programs": every library and program of the system, without
# the tests (programs load some libraries by name, so the link graph alone
# does not reach them all). Called once, after every folder is added.
function(arrabel_programs_target)
  get_property(deliverables GLOBAL PROPERTY ARRABEL_DELIVERABLES)
  add_custom_target(programs)
  add_dependencies(programs ${deliverables})
endfunction()

function(arrabel_test name)
  cmake_parse_arguments(A "DB;GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} ArrabelTesting GTest::gtest GTest::gmock)
  # The tests' own code unoptimised: two thirds of a cold build's compiling
  # was test sources, and -O2 made each half again as slow to compile while
  # the tests spend their time in the libraries (still -O2). Benchmarks are
  # not made here and keep -O2.
  target_compile_options(${name} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-O0>")
  # The harness's main, compiled once for each kind (testing/CMakeLists.txt)
  # instead of once in every test program.
  set(main_kind unit)
  if(A_DB AND A_GUI)
    set(main_kind dbgui)
  elseif(A_DB)
    set(main_kind db)
  elseif(A_GUI)
    set(main_kind gui)
  endif()
  target_link_libraries(${name} PRIVATE ArrabelTestMain_${main_kind})
  set_property(GLOBAL APPEND PROPERTY ARRABEL_PCH_TESTS ${name})
  set(labels ${A_LABELS})
  if(A_DB)
    target_compile_definitions(${name} PRIVATE ARRABEL_TEST_DB=1)
    list(APPEND labels db)
  endif()
  if(A_GUI)
    target_compile_definitions(${name} PRIVATE ARRABEL_TEST_GUI=1)
    target_link_libraries(${name} PRIVATE ArrabelTestingUi)
    list(APPEND labels gui)
  endif()
  if(NOT labels)
    set(labels unit)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set(env
    "ARRABEL_TEST_STATE=${ARRABEL_TEST_STATE}"
    "ARRABEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "ARRABEL_BINARY_DIR=${PROJECT_BINARY_DIR}"
    "LC_ALL=C.UTF-8")
  if(A_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${labels}" TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${env}")
  if(A_DB)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED pgcluster)
  endif()
endfunction()

# A generator that makes expected files from their format alone, run to
# compare what it makes with the files the tests compare against.
function(arrabel_expected_files name script)
  add_test(NAME ${name} COMMAND ${ARRABEL_PYTHON3} ${script} --check)
  set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT 60)
endfunction()

# One test executable per kind of test found in a folder's tests/unit,
# tests/db and tests/gui subfolders (every .cpp there is part of it), so
# that adding a test file needs no edit of a list.
function(arrabel_test_folders prefix)
  cmake_parse_arguments(A "" "DIR" "LIBS;GUI_LIBS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB unit_src CONFIGURE_DEPENDS ${A_DIR}/unit/*.cpp)
  file(GLOB db_src CONFIGURE_DEPENDS ${A_DIR}/db/*.cpp)
  file(GLOB gui_src CONFIGURE_DEPENDS ${A_DIR}/gui/*.cpp)
  if(unit_src)
    arrabel_test(${prefix}_unit SOURCES ${unit_src} LIBS ${A_LIBS})
  endif()
  if(db_src)
    arrabel_test(${prefix}_db DB SOURCES ${db_src} LIBS ${A_LIBS})
  endif()
  if(gui_src)
    arrabel_test(${prefix}_gui GUI SOURCES ${gui_src} LIBS ${A_LIBS} ${A_GUI_LIBS})
  endif()
endfunction()

# Precompiled headers (-DARRABEL_PCH=ON): GoogleTest, which every test
# source includes, parsed once for all tests instead of once in each of
# their sources. A precompiled header serves only compiles with the same
# code-generation flags (Qt makes its users position-independent code, the
# other tests are position-independent executables) and the same values of
# the macros its headers test, so there is one for each: every test made by
# arrabel_test reuses the one of its kind, and one whose flags still differ
# builds all the same, reading the headers as text (-Winvalid-pch says so).
# Off by default: on the shared 8-core machine loading GCC's precompiled
# header (about 100 MB) cost nearly what the parsing saved (270 against 275
# processor seconds over 24 test sources); a broader one (Qt Widgets and the
# standard library, 100-260 MB, for the libraries as well) cost more than it
# saved (254 against 225). scripts/build-times -- -DARRABEL_PCH=ON compares.
option(ARRABEL_PCH "Precompile GoogleTest for the tests" OFF)
set(ARRABEL_PCH_HEADERS <gtest/gtest.h> <filesystem> <string> <vector>)

# True in ${out} when target reaches Qt through its links.
function(arrabel_reaches_qt target out)
  set(pending ${target})
  set(seen "")
  while(pending)
    list(POP_FRONT pending item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item MATCHES "^Qt6?::")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending ${aliased})
      continue()
    endif()
    get_target_property(imported ${item} IMPORTED)
    get_target_property(type ${item} TYPE)
    set(links "")
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${item} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
    foreach(var links interface)
      if(${var})
        list(APPEND pending ${${var}})
      endif()
    endforeach()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Makes the shared precompiled headers and gives each test the one of its
# kind. Called once, after every folder is added (the links decide the kind).
function(arrabel_precompiled_headers)
  if(NOT ARRABEL_PCH)
    return()
  endif()
  set(main ${PROJECT_BINARY_DIR}/pch/main.cpp)
  file(WRITE ${main}.in "// The precompiled header's own program.\nint main() { return 0; }\n")
  configure_file(${main}.in ${main} COPYONLY)
  # Executables as the tests are, linked as they are.
  add_executable(arrabel_pch_test ${main})
  target_link_libraries(arrabel_pch_test PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(arrabel_pch_test PRIVATE ${ARRABEL_PCH_HEADERS})
  add_executable(arrabel_pch_test_qt ${main})
  target_link_libraries(arrabel_pch_test_qt PRIVATE GTest::gtest GTest::gmock Qt6::Widgets)
  target_precompile_headers(arrabel_pch_test_qt PRIVATE ${ARRABEL_PCH_HEADERS})
  get_property(tests GLOBAL PROPERTY ARRABEL_PCH_TESTS)
  foreach(test ${tests})
    arrabel_reaches_qt(${test} qt)
    if(qt)
      target_precompile_headers(${test} REUSE_FROM arrabel_pch_test_qt)
    else()
      target_precompile_headers(${test} REUSE_FROM arrabel_pch_test)
    endif()
  endforeach()
endfunction()

# Where the harness's cluster start records the server for the tests.
set(ARRABEL_TEST_STATE ${CMAKE_BINARY_DIR}/testing/pgcluster.env)

# Runs the test where the named library files (as "libImage.so") are not
# installed: its libraries come from a folder that holds every other library
# of the build, made before it runs.
function(arrabel_test_without_libraries test)
  set(folder ${PROJECT_BINARY_DIR}/testing/without/${test})
  string(REPLACE ";" "," leave_out "${ARGN}")
  add_test(NAME ${test}_installation COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder}
    -DLIBRARIES=${CMAKE_LIBRARY_OUTPUT_DIRECTORY} -DLEAVE_OUT=${leave_out}
    -P ${PROJECT_SOURCE_DIR}/testing/installation-without.cmake)
  set_tests_properties(${test}_installation PROPERTIES FIXTURES_SETUP ${test}_installation LABELS unit)
  set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED ${test}_installation)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "LD_LIBRARY_PATH=${folder}")
endfunction()
