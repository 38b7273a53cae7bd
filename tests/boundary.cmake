icloud_add_test(tst_model tst_model.cpp)
icloud_add_test(tst_cloud_signin tst_cloud_signin.cpp)
