# The account readers against the fixture files in data/formats and their references.
icloud_add_test(tst_formats tst_formats.cpp
    ${CMAKE_CURRENT_LIST_DIR}/formats/RecordDump.cpp ${CMAKE_CURRENT_LIST_DIR}/formats/RecordDump.h)
