# AddressSanitizer and UndefinedBehaviorSanitizer for the whole tree (ICLOUD_SANITIZE).
if(NOT ICLOUD_SANITIZE)
    return()
endif()
add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)

# Gives every executable below @p dir the sanitizer defaults. Called once all targets
# exist, so that no executable can be added without them.
function(icloud_add_sanitizer_defaults dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/SanitizerDefaults.cpp)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        icloud_add_sanitizer_defaults(${subdir})
    endforeach()
endfunction()
