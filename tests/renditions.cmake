# Renditions of photos and videos against the fixtures in data/media
# (scripts/make-media-fixtures.sh), their cache and their worker pool.
icloud_add_test(tst_renditions tst_renditions.cpp ${CMAKE_CURRENT_LIST_DIR}/update/TestImages.cpp)
target_include_directories(tst_renditions PRIVATE ${CMAKE_CURRENT_LIST_DIR}/update)

# The cache folder's size limit: least recently used first, never what a run uses, never a
# file the cache did not make.
icloud_add_test(tst_cache_keeper tst_cache_keeper.cpp)
