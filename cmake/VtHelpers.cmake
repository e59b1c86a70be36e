# vt_library(NAME [DEPS lib...]): the static library vt_NAME from the .cpp files of the calling folder.
function(vt_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER srcs INCLUDE REGEX "\\.cpp$|\\.h$|\\.qrc$")
  set(has_cpp FALSE)
  foreach(s IN LISTS srcs)
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(vt_${name} STATIC ${srcs})
    target_include_directories(vt_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(vt_${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(vt_${name} INTERFACE)
    target_include_directories(vt_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(vt_${name} INTERFACE ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY VT_ALL_LIBS vt_${name})
endfunction()

# vt_without_restrict_warning(FILE...): GCC 12 warns -Wrestrict ("accessing 9223372036854775810
# or more bytes ... may overlap") from inside std::string's inlined copy wherever an optimised
# build puts a one-character literal into a string (s = "0", "[" + s): GCC bug 105329, a false
# positive. Only these files of the calling folder go without that warning, and only under GCC 12.
# A file named that is not there (moved, renamed) stops the configuration under any compiler: its
# new place would warn again, unnoticed.
function(vt_without_restrict_warning)
  foreach(file IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
      message(FATAL_ERROR "vt_without_restrict_warning: ${CMAKE_CURRENT_SOURCE_DIR}/${file} is not there")
    endif()
  endforeach()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -Wno-restrict)
  endif()
endfunction()

# vt_test_folder(FOLDER): one GoogleTest program test_FOLDER from tests/FOLDER/*.cpp, linked with vt_FOLDER.
function(vt_test_folder folder)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT srcs OR NOT TARGET vt_${folder})
    return()
  endif()
  add_executable(test_${folder} ${srcs})
  target_link_libraries(test_${folder} PRIVATE vt_${folder} GTest::gtest GTest::gmock Qt6::Test)
  # tests/support/Legibility.h measures texts with the audit's code
  if(TARGET vt_audit)
    target_link_libraries(test_${folder} PRIVATE vt_audit)
  endif()
  target_compile_definitions(test_${folder} PRIVATE
    VT_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VT_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/main.cpp)
    # the folder brings its own main (for a QApplication)
  else()
    target_link_libraries(test_${folder} PRIVATE vt_test_main)
  endif()
  get_property(tests_before DIRECTORY PROPERTY TESTS)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/extra.cmake)
    include(${CMAKE_CURRENT_SOURCE_DIR}/${folder}/extra.cmake)
  endif()
  list(FIND VT_LAYERS ${folder} layer)
  list(FIND VT_LAYERS ${VT_WINDOWS_FROM} windows)
  if(folder STREQUAL "app" OR layer GREATER_EQUAL windows)
    set(label view)
  else()
    set(label unit)
  endif()
  # The extra runs extra.cmake registered: labelled as their suite's cases, unless it says.
  get_property(tests_after DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM tests_after ${tests_before})
  include(${PROJECT_SOURCE_DIR}/cmake/TestLabels.cmake)
  vt_signed_in_names("${srcs}" signed_in)
  foreach(test IN LISTS tests_after)
    get_test_property(${test} LABELS labels)
    if(NOT labels)
      vt_case_label(${test} "${signed_in}" ${label} case_label)
      set_tests_properties(${test} PROPERTIES LABELS ${case_label})
    endif()
  endforeach()
  vt_discover_tests(test_${folder} ${label} "${srcs}")
endfunction()

# vt_discover_tests(TARGET LABEL SOURCES): the GoogleTest cases of TARGET as ctest tests, each
# labelled when ctest reads them (cmake/TestLabels.cmake): `signed-in` where SOURCES show it runs
# the data server, else LABEL.
function(vt_discover_tests target label sources)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR} TEST_LIST ${target}_cases)
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${labels_file}
    "include([==[${PROJECT_SOURCE_DIR}/cmake/TestLabels.cmake]==])\n"
    "vt_label_cases(\"\${${target}_cases}\" [==[${sources}]==] ${label})\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()
