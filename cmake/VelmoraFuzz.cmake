# velmora_add_fuzz_targets(PREFIX LIBRARY BODIES TARGET...): one libFuzzer program PREFIX_TARGET per
# TARGET, from fuzz/FuzzTARGET.cpp (its entry point) and BODIES (the bodies the test suite replays
# its corpus through), linked with LIBRARY. They need clang.
function(velmora_add_fuzz_targets prefix library bodies)
    foreach(target IN LISTS ARGN)
        add_executable(${prefix}_${target} fuzz/Fuzz${target}.cpp ${bodies})
        target_compile_options(${prefix}_${target} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_options(${prefix}_${target} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_libraries(${prefix}_${target} PRIVATE ${library})
    endforeach()
endfunction()
