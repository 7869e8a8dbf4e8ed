# cmake --install (component Program, which the Debian package holds): the program with the files
# it looks for beside itself (the help file, the index listing and the .NDX builder with its
# batch), xbtool and zelbtool, commands on the PATH, a desktop entry, an icon, the man pages, the
# systemd user units of a scheduled update, and the licence.
#
#   <prefix>/lib/velmora/    velmora, indexit.exe, listndx.bat, listmdx.dat, Velmora.html,
#                            xbtool, zelbtool
#   <prefix>/bin/            velmora, xbtool, zelbtool: links to the programs (velmora finds its
#                            folder through the link)
#   <prefix>/share/applications/velmora.desktop
#   <prefix>/share/icons/hicolor/scalable/apps/velmora.svg
#   <prefix>/share/man/man1/       velmora.1.gz, xbtool.1.gz, zelbtool.1.gz
#   <prefix>/lib/systemd/user/     velmora.service, velmora.timer (installed, not enabled)
#   <prefix>/share/doc/velmora/    copyright, changelog.gz
#
# The programs carry the library's code (its static archives): they need no library of ours at
# run time, so they set no RUNPATH and run from wherever the files are unpacked.
include(GNUInstallDirs)

if(NOT (TARGET velmora AND TARGET indexit AND TARGET xbtool AND TARGET zelbtool))
    return()
endif()

# A fixed folder of its own, whatever the platform's library folder is called.
set(VELMORA_INSTALL_DIR lib/velmora)
get_property(VELMORA_INSTALLED_ZELBTOOL GLOBAL PROPERTY VELMORA_INSTALLED_ZELBTOOL)
install(TARGETS velmora indexit xbtool ${VELMORA_INSTALLED_ZELBTOOL}
        RUNTIME DESTINATION ${VELMORA_INSTALL_DIR} COMPONENT Program)
install(FILES
        ${PROJECT_SOURCE_DIR}/app/Velmora.html
        ${PROJECT_SOURCE_DIR}/tools/listmdx.dat
        DESTINATION ${VELMORA_INSTALL_DIR} COMPONENT Program)
# A shell script: executable like the builder it runs.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/listndx.bat DESTINATION ${VELMORA_INSTALL_DIR}
        COMPONENT Program)
install(FILES ${PROJECT_SOURCE_DIR}/app/velmora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT Program)
install(FILES ${PROJECT_SOURCE_DIR}/app/velmora.timer DESTINATION lib/systemd/user
        COMPONENT Program)

# Man pages and the changelog compressed as Debian wants them (gzip -9n: no name, no time, so the
# same source gives the same bytes).
find_program(VELMORA_GZIP gzip REQUIRED)
set(compressed "")
foreach(source IN ITEMS man/velmora.1 man/xbtool.1 man/zelbtool.1 docs/changelog)
    get_filename_component(name ${source} NAME)
    set(output ${PROJECT_BINARY_DIR}/compressed/${name}.gz)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/compressed
        COMMAND ${VELMORA_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/${source} > ${output}
        DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
    list(APPEND compressed ${output})
endforeach()
add_custom_target(velmora_compressed_docs ALL DEPENDS ${compressed})
list(FILTER compressed INCLUDE REGEX "\\.1\\.gz$")
install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Program)
install(FILES ${PROJECT_BINARY_DIR}/compressed/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/velmora COMPONENT Program)

# The licence as a machine-readable Debian copyright file.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE VELMORA_LICENSE_TEXT)
string(REGEX MATCH "Copyright \\(c\\) [^\n]+" VELMORA_COPYRIGHT_LINE "${VELMORA_LICENSE_TEXT}")
string(REGEX REPLACE "^Copyright \\(c\\) " "" VELMORA_COPYRIGHT_HOLDER "${VELMORA_COPYRIGHT_LINE}")
string(REGEX REPLACE "^MIT License\n\n[^\n]+\n\n" "" VELMORA_LICENSE_BODY "${VELMORA_LICENSE_TEXT}")
string(STRIP "${VELMORA_LICENSE_BODY}" VELMORA_LICENSE_BODY)
# Each line indented by one space, empty lines as " .".
string(REGEX REPLACE "\n\n" "\n.\n" VELMORA_LICENSE_BODY "${VELMORA_LICENSE_BODY}")
string(REGEX REPLACE "\n" "\n " VELMORA_LICENSE_BODY " ${VELMORA_LICENSE_BODY}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/velmora
        COMPONENT Program)

# The links, the desktop entry and the service name the prefix given to cmake --install, which
# may differ from the one the build was configured with: they are made at install time.
install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    if(NOT IS_ABSOLUTE \"\${prefix}\")
        get_filename_component(prefix \"\${prefix}\" ABSOLUTE)
    endif()
    set(root \"\$ENV{DESTDIR}\${prefix}\")
    file(MAKE_DIRECTORY \"\${root}/${CMAKE_INSTALL_BINDIR}\")
    foreach(program velmora xbtool zelbtool)
        file(CREATE_LINK \"../${VELMORA_INSTALL_DIR}/\${program}\"
             \"\${root}/${CMAKE_INSTALL_BINDIR}/\${program}\" SYMBOLIC)
        message(STATUS \"Installing: \${root}/${CMAKE_INSTALL_BINDIR}/\${program} -> ../${VELMORA_INSTALL_DIR}/\${program}\")
    endforeach()
    set(VELMORA_INSTALLED_EXE \"\${prefix}/${VELMORA_INSTALL_DIR}/velmora\")
    set(VELMORA_INSTALLED_COMMAND \"\${prefix}/${CMAKE_INSTALL_BINDIR}/velmora\")
    configure_file(\"${PROJECT_SOURCE_DIR}/app/velmora.desktop.in\"
                   \"\${root}/${CMAKE_INSTALL_DATADIR}/applications/velmora.desktop\" @ONLY)
    message(STATUS \"Installing: \${root}/${CMAKE_INSTALL_DATADIR}/applications/velmora.desktop\")
    configure_file(\"${PROJECT_SOURCE_DIR}/app/velmora.service.in\"
                   \"\${root}/lib/systemd/user/velmora.service\" @ONLY)
    message(STATUS \"Installing: \${root}/lib/systemd/user/velmora.service\")
" COMPONENT Program)
