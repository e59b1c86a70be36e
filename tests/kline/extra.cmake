# The window tests run the demo data generator and the local data server in-process.
if(TARGET vt_dataserver_lib AND TARGET vt_demodata_lib)
  target_link_libraries(test_kline PRIVATE vt_dataserver_lib vt_demodata_lib)
  target_compile_definitions(test_kline PRIVATE VT_KLINE_DEMO=1)
endif()
# The theme files a theme switch is tested with.
target_link_libraries(test_kline PRIVATE vt_settings)
# The bar tip in motion once more on the terminal's screen and scaled by 1.5.
vt_screen_runs(test_kline Windows/KlineTipMotion.*:KlineTags.* KlineTipMotion)
