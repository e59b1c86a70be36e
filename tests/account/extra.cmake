# The demo user database writer is the fixture of the database tests.
if(TARGET vt_demodata_lib)
  target_link_libraries(test_account PRIVATE vt_demodata_lib)
else()
  target_sources(test_account PRIVATE ${PROJECT_SOURCE_DIR}/tools/demodata/DemoUserDb.cpp)
endif()

# The news line on an X server the program starts for itself.
add_executable(test_account_onx ${CMAKE_CURRENT_SOURCE_DIR}/account/onx/NewsLineOnXTest.cpp)
target_link_libraries(test_account_onx PRIVATE vt_account GTest::gtest Qt6::Test)
add_test(NAME NewsLineOnX COMMAND test_account_onx)
# The X keyboard library copies its keymap with strndup over a buffer that has no final NUL, which
# strict string checks take for an overflow (the tour's terminal runs with the same exception).
set_tests_properties(NewsLineOnX PROPERTIES TIMEOUT 120 WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
