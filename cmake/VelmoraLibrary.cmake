# libkv: the library folders (common, xbase, model, index, data; no Qt) as one shared library for
# programs outside this tree, with its headers under include/kv/ keeping their folders (so that
# their own #include "common/X.h" resolves), a CMake package (find_package(Velmora) gives
# Velmora::kv) and a pkg-config file (velmora.pc).
#
# Our own programs keep linking the folders' static libraries: a program that also loaded libkv
# would hold two copies of the library's state (its seams, its caches).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELMORA_LIBRARY_FOLDERS common xbase model index data)
foreach(folder IN LISTS VELMORA_LIBRARY_FOLDERS)
    if(NOT TARGET kv${folder})
        return()
    endif()
endforeach()

# The objects all come from the archives below; CMake wants a source of the target's own.
set(VELMORA_KV_SOURCE ${PROJECT_BINARY_DIR}/kv_library.cpp)
file(CONFIGURE OUTPUT ${VELMORA_KV_SOURCE} CONTENT "// libkv is made of the library folders' archives.\n")
add_library(kv SHARED ${VELMORA_KV_SOURCE})
add_library(Velmora::kv ALIAS kv)
# Every object of the five archives, whether or not something in the library calls it.
target_link_libraries(kv PRIVATE kvdata kvindex)
set_property(TARGET kv PROPERTY LINK_LIBRARY_OVERRIDE "WHOLE_ARCHIVE,kvcommon,kvxbase,kvmodel,kvindex,kvdata")
target_link_options(kv PRIVATE LINKER:--no-undefined)
target_include_directories(kv INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kv>)
target_compile_features(kv INTERFACE cxx_std_20)
set_target_properties(kv PROPERTIES
    VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    EXPORT_NAME kv)

install(TARGETS kv EXPORT VelmoraTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Library NAMELINK_COMPONENT Library)
foreach(folder IN LISTS VELMORA_LIBRARY_FOLDERS)
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kv/${folder} COMPONENT Library)
endforeach()

set(VELMORA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Velmora)
install(EXPORT VelmoraTargets NAMESPACE Velmora:: DESTINATION ${VELMORA_CMAKE_DIR}
        COMPONENT Library)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VelmoraConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/VelmoraConfig.cmake
                              INSTALL_DESTINATION ${VELMORA_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VelmoraConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VelmoraConfig.cmake
              ${PROJECT_BINARY_DIR}/VelmoraConfigVersion.cmake
        DESTINATION ${VELMORA_CMAKE_DIR} COMPONENT Library)

# The .pc file names the prefix given to cmake --install, which may differ from the configured
# one: it is written at install time.
install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    if(NOT IS_ABSOLUTE \"\${prefix}\")
        get_filename_component(prefix \"\${prefix}\" ABSOLUTE)
    endif()
    set(VELMORA_PC_PREFIX \"\${prefix}\")
    set(VELMORA_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(VELMORA_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(VELMORA_PC_VERSION \"${PROJECT_VERSION}\")
    configure_file(\"${CMAKE_CURRENT_LIST_DIR}/velmora.pc.in\"
                   \"\$ENV{DESTDIR}\${prefix}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/velmora.pc\" @ONLY)
    message(STATUS \"Installing: \$ENV{DESTDIR}\${prefix}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/velmora.pc\")
" COMPONENT Library)
