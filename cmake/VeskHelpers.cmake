# Hardening shared by every shared object and program of the project.
function(vesk_harden target)
  target_compile_options(${target} PRIVATE -fstack-protector-strong)
  target_link_options(${target} PRIVATE -Wl,-z,relro -Wl,-z,now)
endfunction()

# Runs a program of the project, through the target's emulator when the build
# is cross-compiled (these machines have no binfmt handler for it).
# VESK_RUN_PREFIX is a list usable in front of any command of a test.
set(VESK_RUN_PREFIX "")
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(VESK_RUN_PREFIX ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
