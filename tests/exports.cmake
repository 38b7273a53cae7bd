# Loads the shared library like a host would, so it must not link the library's objects.
add_executable(tst_exports tst_exports.cpp)
target_link_libraries(tst_exports PRIVATE Qt5::Test)
target_compile_definitions(tst_exports PRIVATE ICLOUDTYPEDATAS_FILE="$<TARGET_FILE:icloudtypedatas>")
add_dependencies(tst_exports icloudtypedatas)
add_test(NAME tst_exports COMMAND tst_exports)

# The cloud library, loaded the same way: its facade visible, its readers and sources not.
add_executable(tst_cloud_exports tst_cloud_exports.cpp)
target_link_libraries(tst_cloud_exports PRIVATE Qt5::Test)
target_compile_definitions(tst_cloud_exports PRIVATE ICLOUDCLOUD_FILE="$<TARGET_FILE:icloudcloud>")
add_dependencies(tst_cloud_exports icloudcloud)
add_test(NAME tst_cloud_exports COMMAND tst_cloud_exports)
