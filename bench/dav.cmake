# The DAV source against Radicale and curl (needs radicale, python3-bcrypt, openssl, curl).
set(bench_dav_dir ${PROJECT_SOURCE_DIR}/tests/dav)
icloud_add_bench(bench_dav ${CMAKE_CURRENT_LIST_DIR}/bench_dav.cpp
    ${bench_dav_dir}/DavTestServer.cpp ${bench_dav_dir}/RadicaleServer.cpp)
target_include_directories(bench_dav PRIVATE ${bench_dav_dir})
target_link_libraries(bench_dav PRIVATE Qt5::Network)
