# velmora_embed_version(<target> <version>)
# Links into <target> a version record (section ".kv_version" of the ELF file) holding
# "StringFileInfo\040904E4\FileVersion" = <version>, which kv::GetProjectVersionNumber reads back.
set(_VELMORA_VERSION_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/VersionRecord.cpp.in)

function(velmora_embed_version target version)
    set(KV_FILE_VERSION ${version})
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_VersionRecord.cpp)
    configure_file(${_VELMORA_VERSION_TEMPLATE} ${out} @ONLY)
    target_sources(${target} PRIVATE ${out})
endfunction()
