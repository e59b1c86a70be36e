# The window tests run the demo data generator and the local data server in-process.
if(TARGET vt_dataserver_lib AND TARGET vt_demodata_lib)
  target_link_libraries(test_tables PRIVATE vt_dataserver_lib vt_demodata_lib)
  target_compile_definitions(test_tables PRIVATE VT_TABLES_DEMO=1)
endif()
# The compact intraday window the tables embed, for the screenshot of what a trader sees.
target_link_libraries(test_tables PRIVATE vt_intraday)
# The mini K-line's legend strips in motion once more on the terminal's screen and scaled by 1.5.
vt_screen_runs(test_tables TablesDemo.MiniKlineLegendStripsStayWholeInMotion MiniKlineLegendMotion)
