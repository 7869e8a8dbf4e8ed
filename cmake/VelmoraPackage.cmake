# The Debian package (cmake --build build --target package): the Program component of
# VelmoraInstall.cmake under /usr. The library's headers and CMake files are for developers and
# stay out of it.
if(NOT TARGET velmora)
    return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmora developers")
set(CPACK_PACKAGE_CONTACT "Velmora developers <developers@velmora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps a copy of the broadcasting database extract up to date")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# One package made of the program's component only.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Program)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velmora.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts in French, and the certificate authorities of HTTPS downloads.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates, qt6-translations-l10n")
# CPack puts the summary on the first line; this is the long description after it.
set(CPACK_PACKAGE_DESCRIPTION
    "Velmora downloads the broadcasting database extract as one zip archive,
checks its checksum and, when a publisher's key is set, its signature,
extracts it, builds the dBASE .NDX and .MDX indexes the engineering
programs read, and installs the files with backups and roll-back.

It runs as a desktop dialog or headless from a systemd user timer
(velmora.timer, installed but not enabled). xbtool inspects and indexes
dBASE files; zelbtool answers station questions from the installed extract.")
include(CPack)
