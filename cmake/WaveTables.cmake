# The tables of the table waveforms are computed at build time by
# talvara-tablegen (built from the dsp sources themselves) and compiled into
# talvara_dsp_osc, so the library smooths none of them at start-up. A cross
# build cannot run its own generator: it takes a native one through
# TALVARA_TABLEGEN (tools/windows-build.sh passes the native build's).
set(TALVARA_TABLEGEN "" CACHE FILEPATH "A native talvara-tablegen, needed by cross builds")
set(TALVARA_WAVE_TABLES ${CMAKE_BINARY_DIR}/generated/WaveTableData.cpp)
if(CMAKE_CROSSCOMPILING)
  if(NOT TALVARA_TABLEGEN)
    message(FATAL_ERROR "a cross build needs -DTALVARA_TABLEGEN=<a native talvara-tablegen>")
  endif()
  set(tablegen ${TALVARA_TABLEGEN})
else()
  file(GLOB tablegen_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/dsp/*.cpp ${CMAKE_SOURCE_DIR}/src/dsp/osc/*.cpp)
  add_executable(talvara-tablegen ${CMAKE_SOURCE_DIR}/tools/tablegen/main.cpp
                 ${CMAKE_SOURCE_DIR}/tools/tablegen/NoTableData.cpp ${tablegen_sources})
  target_include_directories(talvara-tablegen PRIVATE ${CMAKE_SOURCE_DIR}/src)
  set_target_properties(talvara-tablegen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  set(tablegen talvara-tablegen)
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
add_custom_command(OUTPUT ${TALVARA_WAVE_TABLES}
  COMMAND ${tablegen} ${TALVARA_WAVE_TABLES}
  DEPENDS ${tablegen}
  COMMENT "Computing the waveform tables")
target_sources(talvara_dsp_osc PRIVATE ${TALVARA_WAVE_TABLES})
