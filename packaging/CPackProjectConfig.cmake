# Read by cpack for each generator. A Debian package installs under /usr, and the program looks for its own
# files under the prefix it was built with, so the two must agree.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR "The Debian package needs a build configured with -DCMAKE_INSTALL_PREFIX=/usr "
                        "(this one has ${CPACK_PACKAGING_INSTALL_PREFIX})")
endif()
