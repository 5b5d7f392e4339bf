# Read by cpack (CPACK_PROJECT_CONFIG_FILE): the camera packages are made
# from the shipped build type only.
if(NOT CPACK_VESK_BUILD_TYPE STREQUAL CPACK_VESK_SHIPPED_BUILD_TYPE)
  message(FATAL_ERROR
    "the camera package is a ${CPACK_VESK_SHIPPED_BUILD_TYPE} build; this build is "
    "\"${CPACK_VESK_BUILD_TYPE}\": configure it with -DCMAKE_BUILD_TYPE=${CPACK_VESK_SHIPPED_BUILD_TYPE}")
endif()
