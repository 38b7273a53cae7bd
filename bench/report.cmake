# The report opened in headless Chromium (driven as in the report's test).
find_package(Qt5WebSockets QUIET)
if(Qt5WebSockets_FOUND AND TARGET icloud-recovery)
    add_executable(bench_report ${CMAKE_CURRENT_LIST_DIR}/bench_report.cpp
        ${PROJECT_SOURCE_DIR}/tests/report/BrowserPage.cpp)
    target_include_directories(bench_report PRIVATE ${PROJECT_SOURCE_DIR}/tests/report)
    target_link_libraries(bench_report PRIVATE icloud-recovery Qt5::Gui Qt5::WebSockets Qt5::Network)
endif()
