# Turns a file into a C++ source that registers its bytes as a named resource
# when the binary loads. Run as: cmake -DNAME=.. -DINPUT=.. -DOUTPUT=.. -P EmbedResource.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Wrap the initializer so the generated file stays readable in a debugger.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n"
"#include \"platform/Platform.h\"\n"
"namespace {\n"
"const unsigned char kBytes[${size} + 1] = {\n  ${bytes}0};\n"
"struct Registration {\n"
"  Registration() { Resources::Register(\"${NAME}\", kBytes, ${size}); }\n"
"} const kRegistration;\n"
"}  // namespace\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
