# The recovery engine driven alone, as a host drives it, on generated accounts.
icloud_add_engine_test(tst_recovery_run tst_recovery_run.cpp
    ${PROJECT_SOURCE_DIR}/host/sample/SampleAccountWriter.cpp
    ${PROJECT_SOURCE_DIR}/host/sample/SampleAccountContent.cpp)
target_include_directories(tst_recovery_run PRIVATE ${PROJECT_SOURCE_DIR}/host/sample)

# Copies of originals made while the download pass runs, and the writing that takes them.
icloud_add_engine_test(tst_output_staging tst_output_staging.cpp)
