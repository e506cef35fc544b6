# Installation: every public library (see folio_module) with its headers under
# include/folio/<module>/, the umbrella header folio/folio.h, the target folio::folio that brings
# in every library, CMake package files that find the libraries folio links against, folio.pc,
# and folio-render. Modules that appear later are picked up without changes here.
include(CMakePackageConfigHelpers)

get_property(FOLIO_PUBLIC_LIBS GLOBAL PROPERTY FOLIO_PUBLIC_LIBS)

# ---- folio::folio ----
add_library(folio_all INTERFACE)
add_library(folio::folio ALIAS folio_all)
set_target_properties(folio_all PROPERTIES EXPORT_NAME folio)
target_link_libraries(folio_all INTERFACE ${FOLIO_PUBLIC_LIBS})

# ---- headers ----
# The folders of the public modules, and their top-level folders (the include prefixes to rewrite).
set(folio_dirs "")
set(folio_prefixes "")
foreach(lib IN LISTS FOLIO_PUBLIC_LIBS)
  get_target_property(dir ${lib} FOLIO_DIR)
  list(APPEND folio_dirs ${dir})
  string(REGEX REPLACE "/.*" "" top ${dir})
  list(APPEND folio_prefixes ${top})
endforeach()
list(REMOVE_DUPLICATES folio_prefixes)
string(REPLACE ";" "|" folio_prefix_regex "${folio_prefixes}")

set(folio_staged "")
set(folio_umbrella_includes "#include \"folio/version.h\"\n")
foreach(dir IN LISTS folio_dirs)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  list(SORT headers)
  foreach(h IN LISTS headers)
    get_filename_component(base ${h} NAME)
    # Every header of a module's folder is public; internal ones live in its detail/ folder,
    # which is never installed. A header here that calls itself internal is a mistake.
    if(base MATCHES "_internal\\.h$")
      message(FATAL_ERROR "${dir}/${base}: internal headers belong in ${dir}/detail/")
    endif()
    file(STRINGS ${h} head LIMIT_COUNT 12)
    foreach(line IN LISTS head)
      if(NOT line MATCHES "^//")
        break()
      elseif(line MATCHES "^// Internal|[ .]Internal[ .]")
        message(FATAL_ERROR "${dir}/${base} says it is internal: move it to ${dir}/detail/")
      endif()
    endforeach()
    set(out ${FOLIO_GENERATED_INCLUDE}/folio/${dir}/${base})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${h} -DOUT=${out} "-DPREFIXES=${folio_prefix_regex}"
              -P ${CMAKE_SOURCE_DIR}/cmake/stage_header.cmake
      DEPENDS ${h} ${CMAKE_SOURCE_DIR}/cmake/stage_header.cmake VERBATIM)
    list(APPEND folio_staged ${out})
    string(APPEND folio_umbrella_includes "#include \"folio/${dir}/${base}\"\n")
    # File by file, so that a header removed from the tree is not installed from an old stage.
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/folio/${dir})
  endforeach()
endforeach()
add_custom_target(folio_headers ALL DEPENDS ${folio_staged})
file(CONFIGURE OUTPUT ${FOLIO_GENERATED_INCLUDE}/folio/folio.h CONTENT
"// Every installed header of folio in one include.
#pragma once

${folio_umbrella_includes}")

install(FILES ${FOLIO_GENERATED_INCLUDE}/folio/folio.h ${FOLIO_GENERATED_INCLUDE}/folio/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/folio)

# ---- libraries and programs ----
if(BUILD_SHARED_LIBS)
  set_target_properties(${FOLIO_PUBLIC_LIBS} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
    INSTALL_RPATH "$ORIGIN")  # each finds the others beside it
endif()
install(TARGETS ${FOLIO_PUBLIC_LIBS} folio_all EXPORT folioTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(tool folio-render folio)
  if(TARGET ${tool})
    set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# ---- what the installed libraries link against ----
# Every target a public library links that is not one of folio's: PkgConfig::NAME targets are
# made again with pkg_check_modules; any other imported target NS::name (or name) is found with
# find_dependency(NS) (or name). pkg-config users get the matching modules in Requires.
set(folio_pc_of_package_nlohmann_json nlohmann_json)
set(folio_pc_of_package_yaml-cpp yaml-cpp)
set(folio_pc_of_package_tomlplusplus tomlplusplus)
set(folio_pc_of_package_rnp librnp)
set(folio_pc_of_package_CURL libcurl)
set(folio_pc_of_package_Threads "")

set(folio_find "")
set(folio_pc_modules "")
set(folio_pc_private "")
set(folio_seen_deps "")
set(folio_lib_deps "")  # pairs lib>dep among the public libraries, for the link order
foreach(lib IN LISTS FOLIO_PUBLIC_LIBS)
  get_target_property(links ${lib} INTERFACE_LINK_LIBRARIES)
  if(NOT links)
    continue()
  endif()
  foreach(dep IN LISTS links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
    if(TARGET ${dep})
      get_target_property(real ${dep} ALIASED_TARGET)
      if(real)
        set(dep ${real})
      endif()
    endif()
    if(dep IN_LIST FOLIO_PUBLIC_LIBS)
      list(APPEND folio_lib_deps "${lib}>${dep}")
      continue()
    endif()
    if(dep IN_LIST folio_seen_deps)
      continue()
    endif()
    list(APPEND folio_seen_deps ${dep})
    # Imported targets are seen only in the folder that found them, so they are told by name:
    # a name with "::" is a target; a plain one is a package's target when find_package left its
    # <name>_DIR behind, and otherwise a library file or name.
    if(NOT dep MATCHES "::" AND NOT DEFINED ${dep}_DIR)
      if(dep MATCHES "^-")
        list(APPEND folio_pc_private ${dep})
      elseif(dep MATCHES "/lib([^/]+)\\.(a|so)[.0-9]*$")
        list(APPEND folio_pc_private "-l${CMAKE_MATCH_1}")
      else()
        list(APPEND folio_pc_private "-l${dep}")
      endif()
    elseif(dep MATCHES "^PkgConfig::(.+)$")
      set(prefix ${CMAKE_MATCH_1})
      if(DEFINED ${prefix}_MODULE_NAME)
        set(mods ${${prefix}_MODULE_NAME})
      else()
        set(mods ${__pkg_config_arguments_${prefix}})
        list(REMOVE_ITEM mods REQUIRED QUIET IMPORTED_TARGET GLOBAL NO_CMAKE_PATH
             NO_CMAKE_ENVIRONMENT_PATH)
      endif()
      string(JOIN " " mods_text ${mods})
      string(APPEND folio_find
"if(NOT TARGET ${dep})
  find_dependency(PkgConfig)
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${mods_text})
  if(NOT ${prefix}_FOUND)
    set(folio_FOUND FALSE)
    set(folio_NOT_FOUND_MESSAGE \"folio needs the pkg-config module(s) ${mods_text}\")
    return()
  endif()
endif()
")
      list(APPEND folio_pc_modules ${mods})
    else()
      string(REGEX REPLACE "::.*" "" package ${dep})
      string(APPEND folio_find "find_dependency(${package})\n")
      if(DEFINED folio_pc_of_package_${package})
        list(APPEND folio_pc_modules ${folio_pc_of_package_${package}})
      else()
        list(APPEND folio_pc_modules ${package})
      endif()
      if(package STREQUAL "Threads")
        list(APPEND folio_pc_private "-pthread")
      endif()
    endif()
  endforeach()
endforeach()
set(FOLIO_FIND_DEPENDENCIES "${folio_find}")

# The public libraries in link order: each before the libraries it depends on.
set(folio_order "")
set(folio_left ${FOLIO_PUBLIC_LIBS})
while(folio_left)
  set(progress OFF)
  foreach(lib IN LISTS folio_left)
    set(ready ON)
    foreach(pair IN LISTS folio_lib_deps)
      if(pair MATCHES "^${lib}>(.+)$")
        set(needed ${CMAKE_MATCH_1})
        if(NOT needed IN_LIST folio_order)
          set(ready OFF)
        endif()
      endif()
    endforeach()
    if(ready)
      list(APPEND folio_order ${lib})
      list(REMOVE_ITEM folio_left ${lib})
      set(progress ON)
    endif()
  endforeach()
  if(NOT progress)
    message(FATAL_ERROR "folio: the libraries ${folio_left} depend on each other in a cycle")
  endif()
endwhile()
list(REVERSE folio_order)
set(FOLIO_PC_LIBS "")
foreach(lib IN LISTS folio_order)
  string(APPEND FOLIO_PC_LIBS " -l${lib}")
endforeach()
string(STRIP "${FOLIO_PC_LIBS}" FOLIO_PC_LIBS)

list(REMOVE_DUPLICATES folio_pc_modules)
string(JOIN ", " folio_requires ${folio_pc_modules})
string(JOIN " " folio_private ${folio_pc_private})
# Static libraries need what they link against at the consumer's link; shared ones do not.
if(BUILD_SHARED_LIBS)
  set(FOLIO_PC_REQUIRES "Requires.private: ${folio_requires}")
  set(FOLIO_PC_LIBS_PRIVATE "Libs.private: ${folio_private}")
else()
  set(FOLIO_PC_REQUIRES "Requires: ${folio_requires}")
  string(APPEND FOLIO_PC_LIBS " ${folio_private}")
  set(FOLIO_PC_LIBS_PRIVATE "")
endif()
file(RELATIVE_PATH FOLIO_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" FOLIO_PC_TO_PREFIX "${FOLIO_PC_TO_PREFIX}")
string(STRIP "${FOLIO_PC_LIBS}" FOLIO_PC_LIBS)
configure_file(cmake/folio.pc.in ${CMAKE_BINARY_DIR}/folio.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/folio.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# ---- CMake package ----
install(EXPORT folioTargets NAMESPACE folio:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/folio)
configure_package_config_file(cmake/folioConfig.cmake.in
  ${CMAKE_BINARY_DIR}/folioConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/folio)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/folioConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/folioConfig.cmake ${CMAKE_BINARY_DIR}/folioConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/folio)
