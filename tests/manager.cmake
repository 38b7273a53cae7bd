icloud_add_test(tst_manager tst_manager.cpp)
