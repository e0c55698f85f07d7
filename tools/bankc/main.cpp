// talvara-bankc: compiles the factory bank's preset files into the chunk-form
// FXB that the instrument embeds. Runs at build time on the build machine.
//   talvara-bankc OUT.fxb FILE.txt... [--subpresets FILE.txt...]
//                                       programs in the order of the files (none: all blank),
//                                       then sub-preset files, one group each
//   talvara-bankc --list                every parameter's key, range and default
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "PresetSource.h"

int main(int argc, char** argv) {
  try {
    TPresetCompiler compiler;
    if (argc == 2 && std::string(argv[1]) == "--list") {
      std::fputs(compiler.DescribeParameters().c_str(), stdout);
      return 0;
    }
    if (argc < 2) {
      std::fprintf(stderr,
                   "usage: talvara-bankc OUT.fxb FILE.txt... [--subpresets FILE.txt...]\n"
                   "       talvara-bankc --list\n");
      return 2;
    }
    bool subPresets = false;
    for (int i = 2; i < argc; ++i) {
      if (std::string(argv[i]) == "--subpresets") {
        subPresets = true;
        continue;
      }
      std::ifstream in(argv[i], std::ios::binary);
      if (!in) throw TPresetError(std::string("cannot open ") + argv[i]);
      std::ostringstream text;
      text << in.rdbuf();
      if (subPresets)
        compiler.AddSubPresetSource(text.str(), argv[i]);
      else
        compiler.AddSource(text.str(), argv[i]);
    }
    const std::vector<uint8_t> bank = compiler.BankFxb();
    const std::string out = argv[1], partial = out + ".partial";
    {
      std::ofstream file(partial, std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(bank.data()), static_cast<std::streamsize>(bank.size()));
      if (!file) throw TPresetError("cannot write " + partial);
    }
    // Renamed into place only when whole, so a failed run leaves no bank a build would embed.
    if (std::rename(partial.c_str(), out.c_str()) != 0) throw TPresetError("cannot write " + out);
    std::printf("factory bank: %zu designed programs, %d in all, %zu sub-presets, %zu bytes\n",
                compiler.Programs().size(), compiler.ProgramCount(), compiler.SubPresets().size(), bank.size());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "talvara-bankc: %s\n", e.what());
    return 1;
  }
}
