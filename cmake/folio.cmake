# folio_module(NAME SOURCES ... DEPS ...): a static library folio_NAME (alias folio::NAME) whose
# public headers live in its folder and are included as "folder/header.h" from the tree root.
function(folio_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_library(folio_${name} STATIC ${M_SOURCES})
  add_library(folio::${name} ALIAS folio_${name})
  set_target_properties(folio_${name} PROPERTIES EXPORT_NAME ${name})
  target_include_directories(folio_${name} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}> $<INSTALL_INTERFACE:include>)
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
