# 64-bit Windows with mingw-w64: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-x86_64.cmake
set(TALVARA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TALVARA_MINGW_CPU_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
