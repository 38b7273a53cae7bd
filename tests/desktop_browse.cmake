# The desktop window's browse page: built only where Qt Widgets is (the top CMakeLists.txt
# adds the library then).
if(TARGET icloud-desktop-browse)
    add_executable(tst_desktop_browse ${CMAKE_CURRENT_LIST_DIR}/tst_desktop_browse.cpp)
    target_link_libraries(tst_desktop_browse PRIVATE icloud-desktop-browse Qt5::Test)
    target_compile_definitions(tst_desktop_browse
                               PRIVATE TEST_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data")
    add_test(NAME tst_desktop_browse COMMAND tst_desktop_browse)
    set_tests_properties(tst_desktop_browse PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                                                       TIMEOUT 300)
endif()
