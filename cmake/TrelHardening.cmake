# The hardening a Debian package is built with: fortified libc calls, stack protection, and a
# read-only relocation table bound at start (-z relro -z now); position-independent
# executables are the compiler's default here. Sanitizer and fuzzer builds leave it out (their
# runtimes replace the same calls), and so do unoptimised builds (fortifying needs -O).
if(NOT TREL_SANITIZE AND NOT TREL_BUILD_FUZZ)
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
                      -fstack-protector-strong)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
