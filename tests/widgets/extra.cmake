# The grid kit on a screen scaled by a fraction, as the terminal runs with QT_SCALE_FACTOR=1.5.
add_test(NAME GridFractionalScale.At1_5 COMMAND test_widgets --gtest_filter=Grids/GridFractionalScale.*
         WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
set_tests_properties(GridFractionalScale.At1_5 PROPERTIES TIMEOUT 300 ENVIRONMENT
                     "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=1.5")
