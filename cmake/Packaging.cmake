# Installation and the Debian package: the program, its language files, the desktop entry, the icon in every
# size a desktop asks for, the AppStream metainfo, the man page, the D-Bus interface and the bash completion.
# `cmake --install` and `cpack` share these rules.

set(CORVANE_PACKAGE_NAME corvane-shutdown)
set(CORVANE_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(CORVANE_PACKAGING_BINARY_DIR ${PROJECT_BINARY_DIR}/packaging)

# The program finds installed language files by this layout, relative to the folder above its executable
# (LanguageFolderFor in src/platform/linux/environment_linux.cpp): keep the two in step.
set(CORVANE_INSTALL_BINDIR bin)
set(CORVANE_INSTALL_LANGDIR share/${CORVANE_PACKAGE_NAME}/lang)
set(CORVANE_INSTALL_APPLICATIONSDIR share/applications)
set(CORVANE_INSTALL_ICONSDIR share/icons/hicolor)
set(CORVANE_INSTALL_METAINFODIR share/metainfo)
set(CORVANE_INSTALL_MAN1DIR share/man/man1)
set(CORVANE_INSTALL_DBUSINTERFACESDIR share/dbus-1/interfaces)
set(CORVANE_INSTALL_BASHCOMPLETIONDIR share/bash-completion/completions)
# The sizes desktops and tray hosts look up in the hicolor theme before they fall back to the scalable icon.
set(CORVANE_RASTER_ICON_SIZES 16 22 24 32 48 64 128 256)

# In a build tree the program reads lang/ as the "Language" folder beside its executable, so language files are
# edited and tried without installing.
get_target_property(corvane_program_dir corvane-shutdown RUNTIME_OUTPUT_DIRECTORY)
if(NOT corvane_program_dir)
    get_target_property(corvane_program_dir corvane-shutdown BINARY_DIR)
endif()
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/lang ${corvane_program_dir}/Language RESULT corvane_link_result SYMBOLIC)
if(NOT corvane_link_result EQUAL 0)
    message(WARNING "Cannot link ${corvane_program_dir}/Language to lang/: ${corvane_link_result}")
endif()

install(TARGETS corvane-shutdown RUNTIME DESTINATION ${CORVANE_INSTALL_BINDIR})
# Whatever language files lang/ holds when installing; none at all leaves the program in English.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/lang/ DESTINATION ${CORVANE_INSTALL_LANGDIR} OPTIONAL
    FILES_MATCHING PATTERN "*.lng")
install(FILES ${CORVANE_PACKAGING_DIR}/${CORVANE_PACKAGE_NAME}.desktop DESTINATION ${CORVANE_INSTALL_APPLICATIONSDIR})
install(FILES ${CORVANE_PACKAGING_DIR}/${CORVANE_PACKAGE_NAME}.svg DESTINATION ${CORVANE_INSTALL_ICONSDIR}/scalable/apps)
# The control interface on the session bus, for tools that generate bindings from it, and the shell completion of
# the command line.
install(FILES ${CORVANE_PACKAGING_DIR}/org.corvane.Shutdown1.xml DESTINATION ${CORVANE_INSTALL_DBUSINTERFACESDIR})
install(FILES ${CORVANE_PACKAGING_DIR}/${CORVANE_PACKAGE_NAME}.bash-completion
    DESTINATION ${CORVANE_INSTALL_BASHCOMPLETIONDIR} RENAME ${CORVANE_PACKAGE_NAME})

# AppStream wants a reverse-DNS identifier; the default is a placeholder under the reserved ".invalid" domain, like
# the maintainer's address, until the project has a domain of its own.
set(CORVANE_APPSTREAM_ID "invalid.corvane.Shutdown" CACHE STRING "AppStream component identifier")
set(corvane_metainfo ${CORVANE_PACKAGING_BINARY_DIR}/${CORVANE_APPSTREAM_ID}.metainfo.xml)
configure_file(${CORVANE_PACKAGING_DIR}/${CORVANE_PACKAGE_NAME}.metainfo.xml ${corvane_metainfo} @ONLY)
install(FILES ${corvane_metainfo} DESTINATION ${CORVANE_INSTALL_METAINFODIR})

# Raster icons are rendered from the one drawn SVG at build time, so no committed bitmap can drift from it.
find_program(CORVANE_RSVG_CONVERT rsvg-convert)
if(CORVANE_RSVG_CONVERT)
    set(corvane_icon_files)
    foreach(size IN LISTS CORVANE_RASTER_ICON_SIZES)
        set(icon ${CORVANE_PACKAGING_BINARY_DIR}/icons/${size}x${size}/${CORVANE_PACKAGE_NAME}.png)
        add_custom_command(OUTPUT ${icon}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVANE_PACKAGING_BINARY_DIR}/icons/${size}x${size}
            COMMAND ${CORVANE_RSVG_CONVERT} --width=${size} --height=${size} --output=${icon}
                    ${CORVANE_PACKAGING_DIR}/${CORVANE_PACKAGE_NAME}.svg
            DEPENDS ${CORVANE_PACKAGING_DIR}/${CORVANE_PACKAGE_NAME}.svg
            COMMENT "Rendering the ${size} px icon"
            VERBATIM)
        list(APPEND corvane_icon_files ${icon})
        install(FILES ${icon} DESTINATION ${CORVANE_INSTALL_ICONSDIR}/${size}x${size}/apps)
    endforeach()
    add_custom_target(corvane_icons ALL DEPENDS ${corvane_icon_files})
else()
    message(STATUS "rsvg-convert (Debian: librsvg2-bin) not found: only the scalable icon is installed")
endif()

# The man page carries the program's version and is installed compressed, as Debian keeps man pages.
configure_file(${CORVANE_PACKAGING_DIR}/${CORVANE_PACKAGE_NAME}.1 ${CORVANE_PACKAGING_BINARY_DIR}/man/${CORVANE_PACKAGE_NAME}.1
    @ONLY)
set(corvane_man_page ${CORVANE_PACKAGING_BINARY_DIR}/${CORVANE_PACKAGE_NAME}.1.gz)
add_custom_command(OUTPUT ${corvane_man_page}
    COMMAND ${CMAKE_COMMAND} -E copy ${CORVANE_PACKAGING_BINARY_DIR}/man/${CORVANE_PACKAGE_NAME}.1
            ${CORVANE_PACKAGING_BINARY_DIR}/${CORVANE_PACKAGE_NAME}.1
    COMMAND gzip -9 -n -f ${CORVANE_PACKAGING_BINARY_DIR}/${CORVANE_PACKAGE_NAME}.1
    DEPENDS ${CORVANE_PACKAGING_BINARY_DIR}/man/${CORVANE_PACKAGE_NAME}.1
    COMMENT "Compressing the man page"
    VERBATIM)
add_custom_target(corvane_man_page ALL DEPENDS ${corvane_man_page})
install(FILES ${corvane_man_page} DESTINATION ${CORVANE_INSTALL_MAN1DIR})

# The Debian package: `cpack -G DEB` in a build tree configured with -DCMAKE_INSTALL_PREFIX=/usr.
set(CORVANE_PACKAGE_MAINTAINER "Corvane Shutdown maintainers <maintainers@corvane.invalid>"
    CACHE STRING "Maintainer named in the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${CORVANE_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Corvane Shutdown developers")
set(CPACK_PACKAGE_CONTACT ${CORVANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "power off, restart, suspend or lock the computer, now or on a condition")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PROJECT_CONFIG_FILE ${CORVANE_PACKAGING_DIR}/CPackProjectConfig.cmake)
set(CPACK_DEBIAN_PACKAGE_NAME ${CORVANE_PACKAGE_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# logind carries out every power and session request and polkit decides who may make one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "systemd, polkitd, libdw1")
# The package is stripped; the call stacks of the error log regain procedure, file and line when the
# -dbgsym package is installed beside it.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Corvane Shutdown turns the computer off, restarts it, suspends or hibernates
it, locks the session or logs the user off: at once, or when a condition is
met (after a delay, at a time of day, after a period without user input, when
processor usage stayed below a threshold, or when chosen programs have
closed). It waits in the notification area and asks with a countdown before
it acts. Power requests go to systemd-logind and are authorised by polkit.")
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-[^/]*/" "/out/" "/\\\\.cache/")
include(CPack)
