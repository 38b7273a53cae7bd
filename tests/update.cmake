set(update_test_dir ${CMAKE_CURRENT_LIST_DIR}/update)
icloud_add_test(tst_imagepreparation
    ${update_test_dir}/tst_imagepreparation.cpp ${update_test_dir}/TestImages.cpp)
icloud_add_test(tst_imageplatform
    ${update_test_dir}/tst_imageplatform.cpp ${update_test_dir}/TestImages.cpp)
icloud_add_test(tst_updatenoteattachments ${update_test_dir}/tst_updatenoteattachments.cpp
    ${update_test_dir}/TestImages.cpp ${update_test_dir}/UpdateRun.cpp)
icloud_add_test(tst_updatephotos ${update_test_dir}/tst_updatephotos.cpp
    ${update_test_dir}/TestImages.cpp ${update_test_dir}/UpdateRun.cpp)
icloud_add_test(tst_photo_pipeline ${update_test_dir}/tst_photo_pipeline.cpp
    ${update_test_dir}/TestImages.cpp ${update_test_dir}/UpdateRun.cpp)
icloud_add_test(tst_update_workers ${update_test_dir}/tst_update_workers.cpp
    ${update_test_dir}/TestImages.cpp ${update_test_dir}/UpdateRun.cpp)
icloud_add_test(tst_attachment_pipeline ${update_test_dir}/tst_attachment_pipeline.cpp
    ${update_test_dir}/TestImages.cpp ${update_test_dir}/UpdateRun.cpp)
