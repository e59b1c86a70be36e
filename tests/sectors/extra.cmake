# The view tests sign in against the local data server on freshly written demo data.
target_link_libraries(test_sectors PRIVATE vt_account vt_refresh)
foreach(lib vt_dataserver_lib vt_demodata_lib)
  if(TARGET ${lib})
    target_link_libraries(test_sectors PRIVATE ${lib})
  endif()
endforeach()
if(TARGET vt_dataserver_lib AND TARGET vt_demodata_lib)
  target_compile_definitions(test_sectors PRIVATE VT_SECTORS_DEMO=1)
endif()
# The theme files a theme switch is tested with.
target_link_libraries(test_sectors PRIVATE vt_settings)
# The trends' tip in motion once more on the terminal's screen and scaled by 1.5.
vt_screen_runs(test_sectors Charts/TrendTipMotion.* TrendTipMotion)
