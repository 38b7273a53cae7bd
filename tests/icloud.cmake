# The iCloud stand-in: a Python server (tests/icloud/icloud_standin.py) that answers as
# Apple's sign-in, setup and CloudKit services do, and its launcher, which the live iCloud
# source's tests link to run it on the loopback.
set(icloud_test_dir ${CMAKE_CURRENT_LIST_DIR}/icloud)

add_library(icloud_standin STATIC ${icloud_test_dir}/ICloudStandIn.cpp)
target_include_directories(icloud_standin PUBLIC ${icloud_test_dir})
target_link_libraries(icloud_standin PUBLIC Qt5::Core Qt5::Network)
target_compile_definitions(icloud_standin PRIVATE ICLOUD_STANDIN_DIR="${icloud_test_dir}")

icloud_add_test(tst_icloud_standin ${icloud_test_dir}/tst_icloud_standin.cpp)
target_link_libraries(tst_icloud_standin PRIVATE icloud_standin Qt5::Network)
