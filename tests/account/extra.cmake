# The demo user database writer is the fixture of the database tests.
if(TARGET vt_demodata_lib)
  target_link_libraries(test_account PRIVATE vt_demodata_lib)
else()
  target_sources(test_account PRIVATE ${PROJECT_SOURCE_DIR}/tools/demodata/DemoUserDb.cpp)
endif()
# A first start signs in against the local data server on the demo market (tests/support/SignedInDemo.h).
if(TARGET vt_dataserver_lib)
  target_link_libraries(test_account PRIVATE vt_dataserver_lib vt_refresh)
  target_compile_definitions(test_account PRIVATE VT_ACCOUNT_DEMO_SERVER=1)
endif()
