# Shared part of the mingw-w64 cross builds; included by the per-target files,
# which set TALVARA_MINGW_TRIPLE, CMAKE_SYSTEM_PROCESSOR and
# TALVARA_MINGW_CPU_FLAGS first.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model of the compiler is the one whose C++ library has
# std::mutex and friends; its threads library is linked statically below.
find_program(CMAKE_C_COMPILER NAMES ${TALVARA_MINGW_TRIPLE}-gcc-posix ${TALVARA_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TALVARA_MINGW_TRIPLE}-g++-posix ${TALVARA_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TALVARA_MINGW_TRIPLE}-windres)

# The math constants (M_PI ...) that glibc declares in every C++ mode come
# from mingw's headers only on request.
set(CMAKE_C_FLAGS_INIT "${TALVARA_MINGW_CPU_FLAGS} -D_USE_MATH_DEFINES")
set(CMAKE_CXX_FLAGS_INIT "${TALVARA_MINGW_CPU_FLAGS} -D_USE_MATH_DEFINES")

set(CMAKE_FIND_ROOT_PATH /usr/${TALVARA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A plug-in is dropped into a host's folder on its own: it may import nothing
# but what Windows ships, so the compiler's runtime (libgcc, libstdc++ and
# winpthreads) is linked in.
set(TALVARA_MINGW_STATIC "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${TALVARA_MINGW_STATIC}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${TALVARA_MINGW_STATIC}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${TALVARA_MINGW_STATIC}")

# The unit tests and benchmarks need GoogleTest and Google Benchmark built for
# the target, which the cross toolchain does not have; the Windows builds are
# checked through the built binaries under wine instead.
set(TALVARA_TESTS OFF CACHE BOOL "Build the tests")
set(TALVARA_BENCH OFF CACHE BOOL "Build the benchmarks")
