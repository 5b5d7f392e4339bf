# The header-only libraries the programs use, by their packages' own CMake
# configurations.
#
# A cross build looks for configurations under the target's root only, where
# the build machine's header-only packages (architecture "all" in Debian) are
# not installed. Their headers serve every target, so there they are found on
# the build machine; only the package's own header directory is then put on
# the include path, through a directory of links, since the build machine's
# /usr/include would also bring its C library's headers before the target's.
function(vesk_find_header_only_package package target header_dir)
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(${package} CONFIG REQUIRED)
    return()
  endif()
  find_package(${package} CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  get_target_property(include_dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set(links ${CMAKE_BINARY_DIR}/header-only/${package})
  file(MAKE_DIRECTORY ${links})
  set(found "")
  foreach(dir IN LISTS include_dirs)
    if(NOT found AND IS_DIRECTORY ${dir}/${header_dir})
      set(found ${dir}/${header_dir})
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "${package}: no ${header_dir}/ in ${include_dirs}")
  endif()
  file(CREATE_LINK ${found} ${links}/${header_dir} SYMBOLIC)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${links})
endfunction()

vesk_find_header_only_package(nlohmann_json nlohmann_json::nlohmann_json nlohmann)
vesk_find_header_only_package(CLI11 CLI11::CLI11 CLI)
