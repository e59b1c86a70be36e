# The data tests run against the local data server in-process and on demo data.
target_link_libraries(test_data PRIVATE vt_dataserver_lib vt_demodata_lib)
