# End-to-end runs start the local data server in-process on demo data written to a temp folder.
foreach(lib vt_dataserver_lib vt_demodata_lib)
  if(TARGET ${lib})
    target_link_libraries(test_refresh PRIVATE ${lib})
  endif()
endforeach()
