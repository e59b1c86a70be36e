# The view tests run the demo data generator and the local data server in-process.
target_link_libraries(test_panorama PRIVATE vt_dataserver_lib vt_demodata_lib)
# The fresh-install test signs in as the terminal does and opens the K-line drill-down for real.
target_link_libraries(test_panorama PRIVATE vt_account vt_refresh vt_kline vt_settings)
# The K-line drill-down once more on the screens of a small laptop and of a common desktop
# (the offscreen platform's screen from a file of its own).
foreach(screen 1366x768 1600x900)
  add_test(NAME PanoramaSignedIn.KDrillDownOn${screen}
           COMMAND test_panorama --gtest_filter=PanoramaSignedIn.KDrillDownFitsTheScreenAndTabsKeepTheirTheme
           WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
  set_tests_properties(PanoramaSignedIn.KDrillDownOn${screen} PROPERTIES TIMEOUT 300 ENVIRONMENT
                       "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/panorama/screen_${screen}.json")
endforeach()
# The drill-downs beside the smallest main window, on a small laptop's screen.
add_test(NAME PanoramaSignedIn.DrillDownsBesideTheSmallMainWindowOn1366x768
         COMMAND test_panorama --gtest_filter=PanoramaSignedIn.DrillDownsLeaveTheSmallMainWindowsTitleBarFree
         WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
set_tests_properties(PanoramaSignedIn.DrillDownsBesideTheSmallMainWindowOn1366x768 PROPERTIES TIMEOUT 300 ENVIRONMENT
                     "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/panorama/screen_1366x768.json")
