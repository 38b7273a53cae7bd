# The live iCloud source: Apple's SRP-6a sign-in against RFC 5054's vectors and against the
# stand-in's Python server (python3 is required, as for the stand-in itself).
set(icloud_test_dir ${CMAKE_CURRENT_LIST_DIR}/icloud)
find_package(OpenSSL REQUIRED)

icloud_add_test(tst_apple_srp ${icloud_test_dir}/tst_apple_srp.cpp)
target_link_libraries(tst_apple_srp PRIVATE OpenSSL::Crypto)
target_compile_definitions(tst_apple_srp PRIVATE ICLOUD_TEST_DIR="${icloud_test_dir}")
