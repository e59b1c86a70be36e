# The window tests sign in against the local data server on freshly written demo data; the
# trader-class chart is embedded when its folder is linked.
target_link_libraries(test_kline_sector PRIVATE vt_account vt_refresh)
foreach(lib vt_positions vt_sectors vt_dataserver_lib vt_demodata_lib)
  if(TARGET ${lib})
    target_link_libraries(test_kline_sector PRIVATE ${lib})
  endif()
endforeach()
if(TARGET vt_dataserver_lib AND TARGET vt_demodata_lib)
  target_compile_definitions(test_kline_sector PRIVATE VT_KLINE_SECTOR_DEMO=1)
endif()
if(TARGET vt_positions)
  target_compile_definitions(test_kline_sector PRIVATE VT_WITH_POSITIONS=1)
endif()
if(TARGET vt_sectors)
  target_compile_definitions(test_kline_sector PRIVATE VT_WITH_SECTORS=1)
endif()
# The theme files a theme switch is tested with.
target_link_libraries(test_kline_sector PRIVATE vt_settings)
# The tip in motion once more on the terminal's screen and scaled by 1.5.
vt_screen_runs(test_kline_sector Windows/SectorTipMotion.* SectorTipMotion)
