# folio_module(NAME SOURCES ... DEPS ...): a library folio_NAME (alias folio::NAME) whose public
# headers live in its folder and are included as "folder/header.h" from the tree root. It is
# static unless BUILD_SHARED_LIBS is on.
#
# A module is public, and installed with its headers, unless its folder is one of
# FOLIO_INTERNAL_DIRS (the check runner, the check routines, the programs). The installed headers
# of a public module are the *.h files directly in its folder except those in detail/, those named
# *_internal.h and those whose opening comment has a line beginning with "// Internal".
set(FOLIO_INTERNAL_DIRS check main tpl/template_test tools bench fuzz tests)

function(folio_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  file(RELATIVE_PATH dir ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(internal OFF)
  foreach(d IN LISTS FOLIO_INTERNAL_DIRS)
    if(dir STREQUAL d OR dir MATCHES "^${d}/")
      set(internal ON)
    endif()
  endforeach()

  if(internal)
    add_library(folio_${name} STATIC ${M_SOURCES})
  else()
    add_library(folio_${name} ${M_SOURCES})
    set_property(GLOBAL APPEND PROPERTY FOLIO_PUBLIC_LIBS folio_${name})
    set_target_properties(folio_${name} PROPERTIES FOLIO_DIR ${dir})
  endif()
  add_library(folio::${name} ALIAS folio_${name})
  set_target_properties(folio_${name} PROPERTIES EXPORT_NAME ${name})
  target_compile_features(folio_${name} PUBLIC cxx_std_20)
  target_include_directories(folio_${name} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}> $<BUILD_INTERFACE:${FOLIO_GENERATED_INCLUDE}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(folio_${name} PUBLIC ${M_DEPS})
endfunction()

# folio_gtest(NAME SOURCES ... DEPS ...): a GoogleTest executable registered with ctest.
function(folio_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
endfunction()
