# The page tests sign in against the local data server on demo data, in-process.
target_link_libraries(test_app PRIVATE vt_dataserver_lib vt_demodata_lib)
# The tour's value checks over recorded states: a planted mismatch must fail them.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
    add_test(NAME tour_value_checks COMMAND Python3::Interpreter -m tourlib.values
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/scripts)
    set_tests_properties(tour_value_checks PROPERTIES ENVIRONMENT PYTHONDONTWRITEBYTECODE=1 LABELS tour)
endif()
