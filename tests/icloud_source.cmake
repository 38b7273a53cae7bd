# The live iCloud source: the parts of its sign-in (service root, cookies, session store,
# answers, the sign-in page) against fixtures and scripted answers on the loopback.
set(icloud_test_dir ${CMAKE_CURRENT_LIST_DIR}/icloud)

icloud_add_test(tst_icloud_signin_parts ${icloud_test_dir}/tst_icloud_signin_parts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dav/ScriptedHttpServer.cpp)
target_include_directories(tst_icloud_signin_parts PRIVATE ${icloud_test_dir}
    ${CMAKE_CURRENT_LIST_DIR}/dav ${PROJECT_SOURCE_DIR}/manager)
target_link_libraries(tst_icloud_signin_parts PRIVATE Qt5::Network)
