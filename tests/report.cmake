# The report in headless Chromium (installed by scripts/test.sh), driven through the DevTools
# protocol over a WebSocket on the loopback.
find_package(Qt5WebSockets QUIET)
if(Qt5WebSockets_FOUND)
    icloud_add_test(tst_report ${CMAKE_CURRENT_LIST_DIR}/report/tst_report.cpp
        ${CMAKE_CURRENT_LIST_DIR}/report/BrowserPage.cpp ${CMAKE_CURRENT_LIST_DIR}/HostRun.cpp
        ${sample_writer_sources})
    target_include_directories(tst_report PRIVATE ${CMAKE_CURRENT_LIST_DIR}
        ${CMAKE_CURRENT_LIST_DIR}/report ${PROJECT_SOURCE_DIR}/host/sample)
    target_link_libraries(tst_report PRIVATE Qt5::WebSockets Qt5::Network)
    target_compile_definitions(tst_report PRIVATE ICLOUD_RECOVER="$<TARGET_FILE:icloud-recover>")
    add_dependencies(tst_report icloud-recover)
else()
    message(STATUS "Qt5WebSockets not found: the report's browser test is not built")
endif()
