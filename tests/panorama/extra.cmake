# The view tests run the demo data generator and the local data server in-process.
target_link_libraries(test_panorama PRIVATE vt_dataserver_lib vt_demodata_lib)
# The fresh-install test signs in as the terminal does and opens the K-line drill-down for real.
target_link_libraries(test_panorama PRIVATE vt_account vt_refresh vt_kline vt_settings)
