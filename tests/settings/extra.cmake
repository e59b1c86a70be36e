# The K-line theme test runs the demo data generator and the local data server in-process.
if(TARGET vt_dataserver_lib AND TARGET vt_demodata_lib)
  target_link_libraries(test_settings PRIVATE vt_dataserver_lib vt_demodata_lib)
  target_compile_definitions(test_settings PRIVATE VT_SETTINGS_DEMO=1)
endif()
# The K-line window and the sign-in the dialogs' and the switch's tests run beside.
target_link_libraries(test_settings PRIVATE vt_kline vt_refresh)
