# OpenCV for video-scene-sim's video source, found module by module: Debian's
# -dev packages of the modules it uses ship headers and libraries but no CMake
# package file (that comes with libopencv-dev, which pulls in every module).
#
# Defines VESK_HAVE_OPENCV, the target vesk::opencv when it is true, and
# VESK_OPENCV_PACKAGES, the Debian packages that provide it.
set(VESK_OPENCV_MODULES core imgproc video videoio imgcodecs)
set(VESK_OPENCV_PACKAGES
    libopencv-core-dev libopencv-imgproc-dev libopencv-video-dev
    libopencv-videoio-dev libopencv-imgcodecs-dev)
string(REPLACE ";" " " VESK_OPENCV_PACKAGES_TEXT "${VESK_OPENCV_PACKAGES}")

set(VESK_HAVE_OPENCV OFF)
if(CMAKE_CROSSCOMPILING)
  # The camera has no OpenCV; its builds have no video source.
  message(STATUS "Cross build: video-scene-sim without its video source")
  return()
endif()

set(vesk_opencv_missing "")
find_path(VESK_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
if(NOT VESK_OPENCV_INCLUDE_DIR)
  list(APPEND vesk_opencv_missing headers)
endif()
set(vesk_opencv_libraries "")
foreach(module ${VESK_OPENCV_MODULES})
  find_library(VESK_OPENCV_${module}_LIBRARY opencv_${module})
  if(VESK_OPENCV_${module}_LIBRARY)
    list(APPEND vesk_opencv_libraries ${VESK_OPENCV_${module}_LIBRARY})
  else()
    list(APPEND vesk_opencv_missing opencv_${module})
  endif()
endforeach()

if(vesk_opencv_missing)
  string(REPLACE ";" ", " vesk_opencv_missing "${vesk_opencv_missing}")
  set(vesk_opencv_message
      "OpenCV not found (${vesk_opencv_missing}); install ${VESK_OPENCV_PACKAGES_TEXT}")
  if(VESK_REQUIRE_OPENCV)
    message(FATAL_ERROR "${vesk_opencv_message}")
  endif()
  message(WARNING "${vesk_opencv_message}: video-scene-sim is built without --video")
  return()
endif()

set(VESK_HAVE_OPENCV ON)
add_library(vesk_opencv INTERFACE)
add_library(vesk::opencv ALIAS vesk_opencv)
# A system directory: its headers are not ours to keep warning-free.
target_include_directories(vesk_opencv SYSTEM INTERFACE ${VESK_OPENCV_INCLUDE_DIR})
target_link_libraries(vesk_opencv INTERFACE ${vesk_opencv_libraries})
message(STATUS "OpenCV for the video source: ${VESK_OPENCV_INCLUDE_DIR}")
