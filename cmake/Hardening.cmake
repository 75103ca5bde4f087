# The hardening Debian builds its packages with, for every build type:
# stack protector, full RELRO with immediate binding, position-independent
# executables, and fortified libc calls wherever the code is optimised
# (_FORTIFY_SOURCE has no effect, and glibc warns, at -O0).
include_guard(GLOBAL)
include(CheckPIESupported)

check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fstack-protector-strong)
add_link_options(-Wl,-z,relro,-z,now)

# The sanitizer builds bring their own checks, which fortified calls get in
# the way of.
if(NOT DORMIX_SANITIZE AND NOT DORMIX_FUZZ)
    add_compile_options(
        "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
