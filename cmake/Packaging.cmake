# The camera packages: an archive of the plug-in alone, and one of the
# recorder alone. The stand-in platform, the other programs and the tests
# stay out: the camera brings its own libraries, and only the `plugin` and
# `recorder` install components go in, each into its own archive.
set(CPACK_PACKAGE_NAME vesk-connection)
set(CPACK_PACKAGE_VENDOR "vesk-connection developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "VeskBlock: object speeds and boxes from the video scene service")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# vesk-connection-0.1.0-Linux-arm.tar.gz for the camera.
set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_GENERATOR TGZ)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
# Each archive unpacks into a directory named as the archive.
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENTS_ALL plugin)
set(CPACK_ARCHIVE_PLUGIN_FILE_NAME
    ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
# video-scene-record-0.1.0-Linux-arm.tar.gz, when the recorder is built.
if(TARGET video-scene-record)
  list(APPEND CPACK_COMPONENTS_ALL recorder)
  set(CPACK_ARCHIVE_RECORDER_FILE_NAME
      video-scene-record-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
endif()
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
# Symbols are for the build host's debugger, not for the camera's flash.
set(CPACK_STRIP_FILES ON)
# What ships is a Release build: the README's size figures and the kept
# import list (abi/arm/plugin-imports.txt) are that build's, and another
# build type's code imports otherwise. cpack refuses any other.
set(VESK_SHIPPED_BUILD_TYPE Release)
set(CPACK_VESK_BUILD_TYPE "${CMAKE_BUILD_TYPE}")
set(CPACK_VESK_SHIPPED_BUILD_TYPE "${VESK_SHIPPED_BUILD_TYPE}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageBuildType.cmake)
include(CPack)
