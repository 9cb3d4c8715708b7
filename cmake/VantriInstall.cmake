# Installing like a Linux desktop program, and the two Debian packages built from it:
#   vantri         the player, its tools and the sample provider, with desktop integration
#   vantri-portal  the portal with its systemd unit and configuration file
# `cpack -G DEB` in the build folder makes both from what this installs.

include(GNUInstallDirs)

set(VANTRI_APP_ID "org.vantri.Vantri")
set(VANTRI_RELEASE_DATE "2026-12-17" CACHE STRING "Date of this version, YYYY-MM-DD")
# No public site exists yet: example.org is reserved for exactly such placeholders.
set(VANTRI_HOMEPAGE_URL "https://example.org/vantri" CACHE STRING "Project home page")
set(VANTRI_SCREENSHOT_URL "${VANTRI_HOMEPAGE_URL}/screenshots" CACHE STRING
    "Where the screenshots of the software-centre entry are published")
set(VANTRI_PACKAGE_MAINTAINER "The Vantri developers <vantri@example.org>" CACHE STRING
    "Maintainer of the Debian packages")

set(_pkg ${PROJECT_SOURCE_DIR}/packaging)
set(_gen ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS vantri vantri-boxtool vantri-playlist-check vantri-sample-provider
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT vantri)
install(TARGETS vantri-portal RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT portal)

# Desktop entry, software-centre entry and the screenshots it shows.
install(FILES ${_pkg}/${VANTRI_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT vantri)
configure_file(${_pkg}/${VANTRI_APP_ID}.metainfo.xml.in ${_gen}/${VANTRI_APP_ID}.metainfo.xml @ONLY)
install(FILES ${_gen}/${VANTRI_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT vantri)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/screenshots/
    DESTINATION ${CMAKE_INSTALL_DATADIR}/vantri/screenshots COMPONENT vantri
    FILES_MATCHING PATTERN "*.png")

# The icon: the SVG as it is, the PNG sizes drawn from it at build time.
set(_icon_sizes 16 24 32 48 64 128 256 512)
add_executable(vantri_render_icon ${_pkg}/render_icon.cpp)
target_link_libraries(vantri_render_icon PRIVATE Qt6::Gui Qt6::Svg)
vantri_target_defaults(vantri_render_icon)
set(_icon_pngs)
foreach(size IN LISTS _icon_sizes)
    list(APPEND _icon_pngs ${_gen}/icons/${size}x${size}.png)
endforeach()
add_custom_command(OUTPUT ${_icon_pngs}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
        $<TARGET_FILE:vantri_render_icon> ${_pkg}/icons/${VANTRI_APP_ID}.svg ${_gen}/icons
        ${_icon_sizes}
    DEPENDS vantri_render_icon ${_pkg}/icons/${VANTRI_APP_ID}.svg
    COMMENT "Drawing the application icon")
add_custom_target(vantri_icons ALL DEPENDS ${_icon_pngs})
foreach(size IN LISTS _icon_sizes)
    install(FILES ${_gen}/icons/${size}x${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME ${VANTRI_APP_ID}.png COMPONENT vantri)
endforeach()
install(FILES ${_pkg}/icons/${VANTRI_APP_ID}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT vantri)

# Manual pages, gzipped as Debian wants them (-n: no name or time, so builds are equal).
function(vantri_install_man name component)
    configure_file(${_pkg}/man/${name}.1 ${_gen}/man/${name}.1 @ONLY)
    execute_process(COMMAND gzip -9nc ${_gen}/man/${name}.1
        OUTPUT_FILE ${_gen}/man/${name}.1.gz COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${_gen}/man/${name}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT ${component})
endfunction()
foreach(name vantri vantri-boxtool vantri-playlist-check vantri-sample-provider)
    vantri_install_man(${name} vantri)
endforeach()
vantri_install_man(vantri-portal portal)

# The portal's language tables and web files are built into the program (see
# portal/CMakeLists.txt), so an installed portal finds them wherever it is unpacked.

# Files that belong in /etc and /lib, not under /usr: as GNUInstallDirs does for
# SYSCONFDIR, a prefix of /usr puts them at the top, any other prefix keeps them inside.
function(vantri_install_system_file file subdir)
    install(CODE "
        if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
            set(_root \"\")
        else()
            set(_root \"\${CMAKE_INSTALL_PREFIX}\")
        endif()
        file(INSTALL DESTINATION \"\${_root}/${subdir}\" TYPE FILE FILES \"${file}\")
        " COMPONENT portal)
endfunction()
vantri_install_system_file(${_pkg}/vantri-portal.conf etc)
vantri_install_system_file(${_pkg}/vantri-portal.service lib/systemd/system)

# Debian's per-package documentation: copyright and changelog.
execute_process(COMMAND date -u -R -d "${VANTRI_RELEASE_DATE} 12:00"
    OUTPUT_VARIABLE VANTRI_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
set(VANTRI_DEB_RELEASE 1)
foreach(component vantri portal)
    set(PACKAGE_NAME vantri)
    if(component STREQUAL "portal")
        set(PACKAGE_NAME vantri-portal)
    endif()
    set(PACKAGE_VERSION ${PROJECT_VERSION}-${VANTRI_DEB_RELEASE})
    set(_doc ${_gen}/doc/${PACKAGE_NAME})
    configure_file(${_pkg}/debian/copyright ${_doc}/copyright @ONLY)
    configure_file(${_pkg}/debian/changelog.in ${_doc}/changelog.Debian @ONLY)
    execute_process(COMMAND gzip -9nc ${_doc}/changelog.Debian
        OUTPUT_FILE ${_doc}/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
    install(FILES ${_doc}/copyright ${_doc}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PACKAGE_NAME} COMPONENT ${component})
endforeach()

# CPack: one Debian package per component.
set(CPACK_PACKAGE_NAME vantri)
set(CPACK_PACKAGE_VENDOR "The Vantri developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VANTRI_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL vantri portal)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VANTRI_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VANTRI_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VANTRI_HOMEPAGE_URL}")

set(CPACK_DEBIAN_VANTRI_PACKAGE_NAME vantri)
set(CPACK_DEBIAN_VANTRI_PACKAGE_SECTION video)
# What the binaries do not show: the QML modules and plug-ins loaded at run time, the
# fonts the views name, and a GL driver for the video output.
set(CPACK_DEBIAN_VANTRI_PACKAGE_DEPENDS
    "qml6-module-qtqml, qml6-module-qtqml-workerscript, qml6-module-qtqml-models, \
qml6-module-qtquick, qml6-module-qtquick-window, qml6-module-qtquick-templates, \
qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-dialogs, \
qml6-module-qtqml-xmllistmodel, qt6-image-formats-plugins, \
fonts-roboto, fonts-material-design-icons-iconfont, libgl1-mesa-dri")
set(CPACK_DEBIAN_VANTRI_PACKAGE_RECOMMENDS "ffmpeg")
set(CPACK_COMPONENT_VANTRI_DESCRIPTION "IPTV player for live TV, films and series
Vantri plays the channels, films and series of M3U playlists and Xtream
accounts, with a remote-control style interface that works with the keyboard
alone: live TV with a programme guide and catch-up, films and series with
resume, search, favourites and a parental PIN.

Also holds vantri-playlist-check, which shows what the player makes of a
playlist, vantri-boxtool for its stored data, and vantri-sample-provider, a
local provider of generated test streams (it needs ffmpeg).")

set(CPACK_DEBIAN_PORTAL_PACKAGE_NAME vantri-portal)
set(CPACK_DEBIAN_PORTAL_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PORTAL_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_PORTAL_PACKAGE_SUGGESTS "libqt6sql6-psql, postgresql")
set(CPACK_DEBIAN_PORTAL_PACKAGE_CONTROL_EXTRA
    ${_pkg}/debian/conffiles ${_pkg}/debian/postinst ${_pkg}/debian/prerm ${_pkg}/debian/postrm)
set(CPACK_COMPONENT_PORTAL_DESCRIPTION "device portal and website for the Vantri player
The service that Vantri players ask at every start: it gives each device its
identity, playlists, parental PIN and language tables. Its website lets a user
add playlists to a device from any browser.

Runs as a systemd service with its own dynamic user, configured in
/etc/vantri-portal.conf; it serves only 127.0.0.1 until the administrator sets
its listen address and public URL. Data is kept in SQLite or PostgreSQL.")

include(CPack)
