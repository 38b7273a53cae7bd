icloud_add_bench(bench_update ${CMAKE_CURRENT_LIST_DIR}/bench_update.cpp)
