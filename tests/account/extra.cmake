# The demo user database writer is the fixture of the database tests.
target_sources(test_account PRIVATE ${PROJECT_SOURCE_DIR}/tools/demodata/DemoUserDb.cpp)
