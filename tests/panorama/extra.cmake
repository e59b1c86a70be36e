# The view tests run the demo data generator and the local data server in-process.
target_link_libraries(test_panorama PRIVATE vt_dataserver_lib vt_demodata_lib)
