# talvara_module(NAME DIR [DIR...] [DEPS mod...] [EXCLUDE regex])
# Every .cpp directly inside the DIRs becomes part of the static library talvara_NAME.
# A folder without sources yet gives an interface library, so dependants link either way.
function(talvara_module name)
  cmake_parse_arguments(M "" "EXCLUDE" "DEPS" ${ARGN})
  set(srcs)
  foreach(dir ${M_UNPARSED_ARGUMENTS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(M_EXCLUDE AND srcs)
    list(FILTER srcs EXCLUDE REGEX "${M_EXCLUDE}")
  endif()
  set(target talvara_${name})
  set(deps)
  foreach(d ${M_DEPS})
    list(APPEND deps talvara_${d})
  endforeach()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${deps})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${deps})
  endif()
  set_property(GLOBAL APPEND PROPERTY TALVARA_MODULES ${target})
endfunction()

# talvara_tests(DIR LABEL LIBS...): one GoogleTest executable per test_*.cpp in DIR.
function(talvara_tests dir label)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/test_*.cpp)
  foreach(t ${tests})
    get_filename_component(n ${t} NAME_WE)
    add_executable(${n} ${t})
    target_link_libraries(${n} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main Threads::Threads)
    target_include_directories(${n} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    # Tests build their messages by string concatenation.
    talvara_no_string_restrict(${n})
    gtest_discover_tests(${n} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()

# talvara_benches(DIR LIBS...): one Google Benchmark executable per *_bench.cpp in DIR.
function(talvara_benches dir)
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_bench.cpp)
  foreach(b ${benches})
    get_filename_component(n ${b} NAME_WE)
    add_executable(${n} ${b})
    target_link_libraries(${n} PRIVATE ${ARGN} benchmark::benchmark benchmark::benchmark_main)
    # Benchmarks share the effect settings of the tests (tests/support).
    target_include_directories(${n} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  endforeach()
endfunction()

# talvara_embed(OUT_VAR NAME FILE): a generated source registering FILE's bytes as
# resource NAME. Add the source in OUT_VAR to the binary itself (not to a static
# library, where nothing would reference it and the linker would drop it).
function(talvara_embed out name input)
  set(generated ${CMAKE_BINARY_DIR}/resources/${name}.cpp)
  add_custom_command(OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DINPUT=${input} -DOUTPUT=${generated}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedResource.cmake
    DEPENDS ${input} ${CMAKE_SOURCE_DIR}/cmake/EmbedResource.cmake
    COMMENT "Embedding ${name}")
  set(${out} ${${out}} ${generated} PARENT_SCOPE)
endfunction()
