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
  add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/testing/TestMain.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} ArrabelTesting GTest::gtest GTest::gmock)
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

# Where the harness's cluster start records the server for the tests.
set(ARRABEL_TEST_STATE ${CMAKE_BINARY_DIR}/testing/pgcluster.env)
