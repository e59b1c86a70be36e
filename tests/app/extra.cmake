# The page tests sign in against the local data server on demo data, in-process.
target_link_libraries(test_app PRIVATE vt_dataserver_lib vt_demodata_lib)
# The tour's value checks over recorded states: a planted mismatch must fail them.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
    add_test(NAME tour_value_checks COMMAND Python3::Interpreter -m tourlib.values
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/scripts)
    set_tests_properties(tour_value_checks PROPERTIES ENVIRONMENT PYTHONDONTWRITEBYTECODE=1 LABELS tour)
endif()
# The probe's render of a floating panel on a screen scaled by a fraction, as the tour runs --scale 1.5.
add_test(NAME PanelRender.At1_5 COMMAND test_app --gtest_filter=PanelRender.* WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
set_tests_properties(PanelRender.At1_5 PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=1.5")
