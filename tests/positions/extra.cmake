# The report tests run the demo data generator and the local data server in-process.
if(TARGET vt_dataserver_lib AND TARGET vt_demodata_lib)
  target_link_libraries(test_positions PRIVATE vt_dataserver_lib vt_demodata_lib)
  target_compile_definitions(test_positions PRIVATE VT_POSITIONS_DEMO=1)
endif()
# The theme files a theme switch is tested with.
target_link_libraries(test_positions PRIVATE vt_settings)
# The detail window's tip in motion once more on the terminal's screen and scaled by 1.5.
vt_screen_runs(test_positions TopTen.DetailTipStaysWholeWhateverTheCrosshairAndTheWindowDo DetailTipMotion)
