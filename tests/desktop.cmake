# The desktop window host driven through its controls, on generated accounts.
find_package(ZLIB REQUIRED)
icloud_add_engine_test(tst_desktop_window tst_desktop_window.cpp
    ${PROJECT_SOURCE_DIR}/host/sample/SampleAccountWriter.cpp
    ${PROJECT_SOURCE_DIR}/host/sample/SampleAccountContent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/archives/ZipFixture.cpp)
target_include_directories(tst_desktop_window PRIVATE ${PROJECT_SOURCE_DIR}/host/sample
    ${CMAKE_CURRENT_LIST_DIR}/archives)
target_link_libraries(tst_desktop_window PRIVATE icloud-desktop PkgConfig::LIBZIP ZLIB::ZLIB)
target_compile_definitions(tst_desktop_window PRIVATE
    DESKTOP_TS_DIR="${PROJECT_SOURCE_DIR}/translations")

# Not a test: the pictures of every page that scripts/desktop-screenshots.sh makes for people
# to look at.
add_executable(desktop-screenshots desktop_screenshots.cpp)
target_link_libraries(desktop-screenshots PRIVATE icloud-desktop Qt5::Test)

# The window host against live sources on the loopback: the iCloud stand-in over TLS serving an
# account with every category (desktop_account.py), and Radicale serving the DAV fixtures.
set(desktop_live_dav_dir ${CMAKE_CURRENT_LIST_DIR}/dav)
icloud_add_engine_test(tst_desktop_live tst_desktop_live.cpp
    ${desktop_live_dav_dir}/DavTestServer.cpp ${desktop_live_dav_dir}/RadicaleServer.cpp)
target_include_directories(tst_desktop_live PRIVATE ${desktop_live_dav_dir}
    ${PROJECT_SOURCE_DIR}/boundary/cloud/sources/dav)
target_link_libraries(tst_desktop_live PRIVATE icloud-desktop icloud_standin Qt5::Network)
target_compile_definitions(tst_desktop_live PRIVATE
    ICLOUD_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}/icloud")
# The window's and the command-line host's whole runs against Radicale count the requests the
# server logs; run side by side, the two servers and their clients load a 2-core machine enough
# that a request is sent twice at the transport level now and then. One at a time.
set_tests_properties(tst_desktop_live tst_dav_host PROPERTIES RESOURCE_LOCK radicale_runs)
