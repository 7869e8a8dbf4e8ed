# cmake --install: the program with the files it looks for beside itself (the help file, the
# index listing and the .NDX builder with its batch), xbtool, a command on the PATH, a desktop
# entry, an icon and the man pages.
#
#   <prefix>/lib/velmora/    velmora, indexit.exe, listndx.bat, listmdx.dat, Velmora.html, xbtool
#   <prefix>/bin/velmora     a link to the program (which finds its folder through the link)
#   <prefix>/share/applications/velmora.desktop
#   <prefix>/share/icons/hicolor/scalable/apps/velmora.svg
#   <prefix>/share/man/man1/       velmora.1, xbtool.1, zelbtool.1
include(GNUInstallDirs)

if(NOT (TARGET velmora AND TARGET indexit AND TARGET xbtool))
    return()
endif()

# A fixed folder of its own, whatever the platform's library folder is called.
set(VELMORA_INSTALL_DIR lib/velmora)
install(TARGETS velmora indexit xbtool RUNTIME DESTINATION ${VELMORA_INSTALL_DIR})
install(FILES
        ${PROJECT_SOURCE_DIR}/app/Velmora.html
        ${PROJECT_SOURCE_DIR}/tools/listndx.bat
        ${PROJECT_SOURCE_DIR}/tools/listmdx.dat
        DESTINATION ${VELMORA_INSTALL_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/app/velmora.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES
        ${PROJECT_SOURCE_DIR}/man/velmora.1
        ${PROJECT_SOURCE_DIR}/man/xbtool.1
        ${PROJECT_SOURCE_DIR}/man/zelbtool.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The link and the desktop entry name the prefix given to cmake --install, which may differ
# from the one the build was configured with: they are made at install time.
install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    if(NOT IS_ABSOLUTE \"\${prefix}\")
        get_filename_component(prefix \"\${prefix}\" ABSOLUTE)
    endif()
    set(root \"\$ENV{DESTDIR}\${prefix}\")
    file(MAKE_DIRECTORY \"\${root}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"../${VELMORA_INSTALL_DIR}/velmora\" \"\${root}/${CMAKE_INSTALL_BINDIR}/velmora\"
         SYMBOLIC)
    message(STATUS \"Installing: \${root}/${CMAKE_INSTALL_BINDIR}/velmora -> ../${VELMORA_INSTALL_DIR}/velmora\")
    set(VELMORA_INSTALLED_EXE \"\${prefix}/${VELMORA_INSTALL_DIR}/velmora\")
    configure_file(\"${PROJECT_SOURCE_DIR}/app/velmora.desktop.in\"
                   \"\${root}/${CMAKE_INSTALL_DATADIR}/applications/velmora.desktop\" @ONLY)
    message(STATUS \"Installing: \${root}/${CMAKE_INSTALL_DATADIR}/applications/velmora.desktop\")
")
