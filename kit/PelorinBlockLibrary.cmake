# pelorin_add_block_library(NAME SOURCE...): libNAME.so, a block library as
# the camera's framework loads it and scripts/check-plugin checks it:
#
# - it exports lib_register_cpp alone (block-exports.map); its code is
#   compiled with hidden visibility, so nothing else leaks into the dynamic
#   symbol table;
# - every symbol it uses is resolved at link time in the libraries it names
#   (-z defs): a missing definition fails the build, not the camera's load;
# - it is linked with full RELRO (-z relro -z now) and compiled with the
#   stack protector, as the camera's libraries are;
# - it links the framework, libpelorin-shared.so, by name, and sees its
#   declarations and the VeskBlock's payloads (PelorinBlocks::framework).
#
# The same function builds natively and with a cross toolchain file (the
# kit's toolchains/, or the camera's SDK through camera-sdk.cmake).
# PELORIN_BLOCKS_ALLOW_UNDEFINED, when true, leaves -z defs out: for a
# sanitizer build whose runtime is not linked into shared objects.
set_property(GLOBAL PROPERTY PELORIN_BLOCKS_EXPORT_MAP
             "${CMAKE_CURRENT_LIST_DIR}/block-exports.map")

function(pelorin_add_block_library name)
  if(ARGC LESS 2)
    message(FATAL_ERROR "pelorin_add_block_library(${name}): give the library's sources after its name")
  endif()
  if(NOT TARGET PelorinBlocks::framework)
    message(FATAL_ERROR "pelorin_add_block_library(${name}): no PelorinBlocks::framework "
                        "(find_package(PelorinBlocks CONFIG REQUIRED) first)")
  endif()
  get_property(map GLOBAL PROPERTY PELORIN_BLOCKS_EXPORT_MAP)
  add_library(${name} SHARED ${ARGN})
  target_link_libraries(${name} PRIVATE PelorinBlocks::framework)
  target_compile_features(${name} PRIVATE cxx_std_17)
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${map}")
  target_compile_options(${name} PRIVATE -fstack-protector-strong)
  target_link_options(${name} PRIVATE
    "-Wl,--version-script=${map}" -Wl,-z,relro -Wl,-z,now)
  if(NOT PELORIN_BLOCKS_ALLOW_UNDEFINED)
    target_link_options(${name} PRIVATE -Wl,-z,defs)
  endif()
endfunction()
