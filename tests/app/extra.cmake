# The page tests sign in against the local data server on demo data, in-process.
target_link_libraries(test_app PRIVATE vt_dataserver_lib vt_demodata_lib)
