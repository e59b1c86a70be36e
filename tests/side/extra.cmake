# The view tests run the demo data generator and the local data server in-process.
if(TARGET vt_dataserver_lib AND TARGET vt_demodata_lib)
  target_link_libraries(test_side PRIVATE vt_dataserver_lib vt_demodata_lib)
  target_compile_definitions(test_side PRIVATE VT_SIDE_DEMO=1)
endif()
# The composite pages' real hosted views, as the terminal registers them.
target_link_libraries(test_side PRIVATE vt_intraday vt_positions vt_sectors)
if(TARGET vt_kline_sector)
  target_link_libraries(test_side PRIVATE vt_kline_sector)
  target_compile_definitions(test_side PRIVATE VT_SIDE_SECTOR_KLINE=1)
endif()
# The composite pages' test signs in, as the terminal does, so that the hosted views get the
# series and statistics the sign-in builds.
target_link_libraries(test_side PRIVATE vt_account vt_refresh)
target_link_libraries(test_side PRIVATE vt_settings)
