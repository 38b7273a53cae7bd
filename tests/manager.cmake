icloud_add_test(tst_manager tst_manager.cpp)
icloud_add_test(tst_signin tst_signin.cpp)
icloud_add_test(tst_load_thread tst_load_thread.cpp)
icloud_add_test(tst_job_chain tst_job_chain.cpp)
