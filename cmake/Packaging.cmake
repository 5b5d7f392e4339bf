# The camera package: an archive of the plug-in alone. The stand-in platform,
# the programs and the tests stay out: the camera brings its own libraries,
# and only the `plugin` install component goes in.
set(CPACK_PACKAGE_NAME vesk-connection)
set(CPACK_PACKAGE_VENDOR "vesk-connection developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "VeskBlock: object speeds and boxes from the video scene service")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# vesk-connection-0.1.0-Linux-arm.tar.gz for the camera.
set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_GENERATOR TGZ)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};plugin;/")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
# Symbols are for the build host's debugger, not for the camera's flash.
set(CPACK_STRIP_FILES ON)
include(CPack)
