icloud_add_test(tst_manager tst_manager.cpp)
icloud_add_test(tst_signin tst_signin.cpp)
