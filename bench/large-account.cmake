add_executable(make-large-account ${CMAKE_CURRENT_LIST_DIR}/make_large_account.cpp)
target_link_libraries(make-large-account PRIVATE Qt5::Core Qt5::Gui)
