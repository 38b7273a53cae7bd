# The desktop browse page in a real window (bench/desktop-browse.sh runs it under xvfb-run).
if(TARGET icloud-desktop-browse)
    add_executable(bench_desktop_browse ${CMAKE_CURRENT_LIST_DIR}/bench_desktop_browse.cpp)
    target_link_libraries(bench_desktop_browse PRIVATE icloud-desktop-browse Qt5::Test)
endif()
