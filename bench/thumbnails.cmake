icloud_add_bench(bench_thumbnails ${CMAKE_CURRENT_LIST_DIR}/bench_thumbnails.cpp)
add_executable(make-bench-photos ${CMAKE_CURRENT_LIST_DIR}/make_bench_photos.cpp)
target_link_libraries(make-bench-photos PRIVATE Qt5::Core Qt5::Gui)
