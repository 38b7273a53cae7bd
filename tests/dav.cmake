# The CardDAV/CalDAV account source: its parts against scripted answers, and whole fetches
# and jobs against real servers (Radicale, Xandikos) that the tests start on the loopback.
set(dav_test_dir ${CMAKE_CURRENT_LIST_DIR}/dav)
set(dav_server_sources ${dav_test_dir}/DavTestServer.cpp ${dav_test_dir}/RadicaleServer.cpp
    ${dav_test_dir}/XandikosServer.cpp)

icloud_add_test(tst_dav_protocol ${dav_test_dir}/tst_dav_protocol.cpp
    ${dav_test_dir}/ScriptedHttpServer.cpp)
target_include_directories(tst_dav_protocol PRIVATE ${dav_test_dir})
target_link_libraries(tst_dav_protocol PRIVATE Qt5::Network)

icloud_add_test(tst_dav_source ${dav_test_dir}/tst_dav_source.cpp ${dav_server_sources})
target_include_directories(tst_dav_source PRIVATE ${dav_test_dir})
target_link_libraries(tst_dav_source PRIVATE Qt5::Network)

icloud_add_test(tst_dav_host ${dav_test_dir}/tst_dav_host.cpp ${dav_server_sources}
    ${dav_test_dir}/ScriptedHttpServer.cpp ${PROJECT_SOURCE_DIR}/recovery/SignInMessages.cpp ${CMAKE_CURRENT_LIST_DIR}/HostRun.cpp)
target_include_directories(tst_dav_host PRIVATE ${dav_test_dir} ${PROJECT_SOURCE_DIR}/recovery
    ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tst_dav_host PRIVATE Qt5::Network)
target_compile_definitions(tst_dav_host PRIVATE ICLOUD_RECOVER="$<TARGET_FILE:icloud-recover>")
add_dependencies(tst_dav_host icloud-recover)

icloud_add_test(tst_dav_roundtrip ${dav_test_dir}/tst_dav_roundtrip.cpp ${dav_server_sources}
    ${CMAKE_CURRENT_LIST_DIR}/HostRun.cpp)
target_include_directories(tst_dav_roundtrip PRIVATE ${dav_test_dir} ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tst_dav_roundtrip PRIVATE Qt5::Network)
target_compile_definitions(tst_dav_roundtrip PRIVATE ICLOUD_RECOVER="$<TARGET_FILE:icloud-recover>")
add_dependencies(tst_dav_roundtrip icloud-recover)

# iCloud's quirks end to end: group cards, photo links on another host, placeholder to-dos.
icloud_add_test(tst_dav_quirks ${dav_test_dir}/tst_dav_quirks.cpp ${dav_server_sources}
    ${CMAKE_CURRENT_LIST_DIR}/HostRun.cpp)
target_include_directories(tst_dav_quirks PRIVATE ${dav_test_dir} ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tst_dav_quirks PRIVATE Qt5::Network)
target_compile_definitions(tst_dav_quirks PRIVATE ICLOUD_RECOVER="$<TARGET_FILE:icloud-recover>")
add_dependencies(tst_dav_quirks icloud-recover)
