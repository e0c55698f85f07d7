# 32-bit Windows with mingw-w64: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-i686.cmake
set(TALVARA_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
# Floating-point math in SSE registers, as on the 64-bit targets: the same
# float and double rounding everywhere, so renders agree across the builds.
# Every CPU that runs a current 32-bit Windows has SSE2. The entry still loads
# the x87 word for the x87 code of the C runtime (host/FpuGuard.h).
set(TALVARA_MINGW_CPU_FLAGS "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
