# End-to-end runs start the local data server in-process on demo data written to a temp folder.
foreach(lib vt_dataserver_lib vt_demodata_lib)
  if(TARGET ${lib})
    target_link_libraries(test_refresh PRIVATE ${lib})
  endif()
endforeach()
# The frozen-server test runs the data server program, to stop it with SIGSTOP.
if(TARGET vt-dataserver)
  target_compile_definitions(test_refresh PRIVATE VT_DATASERVER_EXE="$<TARGET_FILE:vt-dataserver>")
  add_dependencies(test_refresh vt-dataserver)
endif()
