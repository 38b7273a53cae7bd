# The iCloud Photos benchmark against the stand-in (bench/icloud_photos_bench.py). It takes
# minutes, so it runs only when asked: `cmake --build build --target bench_icloud_photos`
# (default size) or bench/icloud-photos.sh with options; never from CTest or the test command.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND AND TARGET icloud-recover)
    add_custom_target(bench_icloud_photos
        COMMAND ${CMAKE_COMMAND} -E env PYTHONDONTWRITEBYTECODE=1 ${Python3_EXECUTABLE}
                ${CMAKE_CURRENT_LIST_DIR}/icloud_photos_bench.py --build-dir ${CMAKE_BINARY_DIR}
        DEPENDS icloud-recover make-bench-photos
        USES_TERMINAL VERBATIM)
endif()
