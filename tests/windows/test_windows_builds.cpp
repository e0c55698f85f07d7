// The Windows builds, checked from the Linux side: what their binaries import
// and export, and, under wine, that they answer as the native build does:
// the same info, the same render of the same notes and seed, the same chunks,
// and the floating-point and postback rules of the host boundary.
// Tests that need wine skip when it is missing or cannot run the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Wav.h"

namespace {

namespace fs = std::filesystem;

// The libraries whose renders are compared: the instrument itself, and the
// sine test instrument, whose few code paths make a fault easy to place.
const std::vector<std::string> kRenderLibraries = {"Talvara1vst", "TalvaraSineTest"};
const std::vector<std::string> kLibraries = {"Talvara1vst", "TalvaraSineTest"};
const std::vector<std::string> kPrograms = {"talvara", "talvara-check"};

// A phrase with overlapping notes, odd start times and a quieter note, in host
// blocks that do not divide the engine block, so timing faults show as well.
const char* kRenderArgs =
    "--notes 57:0:0.5,60:0.1013:0.6,64:0.2502:0.5,69:0.4:0.3:80 --length 1.2 "
    "--rate 44100 --block 300 --seed 12345";
// Farthest one sample of a wine render may lie from the native one. The
// seeded noise is integer arithmetic and the float math is SSE on every
// target, so what remains is the C runtime's math. 64-bit: its float sine
// differs from the native one in the last place of a few samples (measured
// 3.0e-8). 32-bit: the runtime's math is x87 code, which runs under the entry
// word's 24-bit precision, so the double pitch computation comes out at float
// precision and the phase drifts (measured 4.1e-6 over this phrase for the sine
// test instrument; the instrument itself, whose oscillators keep their own
// phase in floats, measured 1.5e-8 on both targets). A note one sample late or
// another noise seed is off by more than 1e-3.
constexpr double kAudible = 0.05;

struct TTarget {
  const char* Name;
  const char* BuildDir;
  const char* Objdump;
  double RenderTolerance;
};
const TTarget kTargets[] = {{"win32", TALVARA_WIN32_BUILD, "i686-w64-mingw32-objdump", 2e-5},
                            {"win64", TALVARA_WIN64_BUILD, "x86_64-w64-mingw32-objdump", 1e-6}};

struct TRun {
  int Exit = -1;
  std::string Output;
};

TRun RunCommand(const std::string& command) {
  TRun r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buffer{};
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) r.Output.append(buffer.data(), n);
  const int status = pclose(p);
  r.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::string WindowsPath(const fs::path& p) {
  std::string s = "Z:" + fs::absolute(p).string();
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : Lines(text))
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

fs::path NativeBuild() { return TALVARA_NATIVE_BUILD; }
fs::path NativeLibrary(const std::string& name) { return NativeBuild() / (name + ".so"); }

TRun RunNative(const std::string& program, const std::string& args) {
  return RunCommand(Quote((NativeBuild() / program).string()) + " " + args);
}

// Skips the calling test, which a skip inside a helper function would not do.
// clang-format off
#define REQUIRE_WINE()                                                       \
  do {                                                                       \
    if (const std::string why = WineMissing(); !why.empty()) GTEST_SKIP() << why; \
  } while (0)
// clang-format on

class WindowsBuild : public ::testing::TestWithParam<int> {
 protected:
  const TTarget& Target() const { return kTargets[GetParam()]; }
  fs::path Dir() const { return Target().BuildDir; }
  fs::path Library(const std::string& name) const { return Dir() / (name + ".dll"); }
  std::string WinLibrary(const std::string& name) const { return Quote(WindowsPath(Library(name))); }

  TRun RunWine(const std::string& program, const std::string& args) const {
    const std::string env =
        "env WINEPREFIX=" + Quote(TALVARA_WINE_PREFIX) + " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
    return RunCommand(env + "timeout 300 wine " + Quote((Dir() / (program + ".exe")).string()) + " " + args);
  }

  // Empty when wine runs this target's programs (the checking host answers
  // its usage), else why not.
  std::string WineMissing() const {
    static std::map<int, std::string> verdict;
    if (!verdict.count(GetParam())) {
      if (RunCommand("command -v wine").Exit != 0) {
        verdict[GetParam()] = "wine is not installed";
      } else {
        const TRun r = RunWine("talvara-check", "");
        verdict[GetParam()] =
            r.Output.find("usage: talvara-check") != std::string::npos
                ? ""
                : "wine cannot run " + std::string(Target().Name) + " programs: " + r.Output.substr(0, 300);
      }
    }
    return verdict[GetParam()];
  }

  std::string Objdump(const fs::path& binary) const {
    const TRun r = RunCommand(std::string(Target().Objdump) + " -p " + Quote(binary.string()));
    EXPECT_EQ(r.Exit, 0) << r.Output;
    return r.Output;
  }
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST_P(WindowsBuild, ImportsOnlySystemLibraries) {
  const std::set<std::string> allowed = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll"};
  std::vector<fs::path> binaries;
  for (const std::string& l : kLibraries) binaries.push_back(Library(l));
  for (const std::string& p : kPrograms) binaries.push_back(Dir() / (p + ".exe"));
  for (const fs::path& b : binaries) {
    ASSERT_TRUE(fs::exists(b)) << b;
    std::set<std::string> imports;
    for (const std::string& line : LinesStartingWith(Objdump(b), "\tDLL Name: "))
      imports.insert(Lower(line.substr(11)));
    std::string list;
    for (const std::string& i : imports) list += " " + i;
    std::printf("%s imports:%s\n", b.filename().c_str(), list.c_str());
    // Every Windows program needs kernel32, so an empty list means the table was not read.
    EXPECT_TRUE(imports.count("kernel32.dll")) << b << ":" << list;
    for (const std::string& i : imports) EXPECT_TRUE(allowed.count(i)) << b << " imports " << i;
  }
}

TEST_P(WindowsBuild, ExportsBothEntriesUndecorated) {
  for (const std::string& l : kLibraries) {
    ASSERT_TRUE(fs::exists(Library(l))) << Library(l);
    const std::string dump = Objdump(Library(l));
    // The name table follows its heading: "\t[   0] VSTPluginMain".
    const size_t table = dump.find("[Ordinal/Name Pointer] Table");
    ASSERT_NE(table, std::string::npos) << l << " has no export table";
    std::set<std::string> names;
    for (const std::string& line : Lines(dump.substr(table))) {
      const size_t close = line.find("] ");
      if (line.rfind("\t[", 0) == 0 && close != std::string::npos)
        names.insert(line.substr(close + 2));
      else if (!names.empty())
        break;
    }
    EXPECT_EQ(names, (std::set<std::string>{"VSTPluginMain", "main"})) << l;
  }
}

TEST_P(WindowsBuild, InfoMatchesNativeBuild) {
  REQUIRE_WINE();
  for (const std::string& l : kLibraries) {
    const TRun native = RunNative("talvara", "info " + Quote(NativeLibrary(l).string()));
    const TRun wine = RunWine("talvara", "info " + WinLibrary(l));
    ASSERT_EQ(native.Exit, 0) << native.Output;
    ASSERT_EQ(wine.Exit, 0) << wine.Output;
    // The path differs, and the editor size is asked only where a display exists.
    auto comparable = [](const std::string& text) {
      std::vector<std::string> out;
      for (const std::string& line : Lines(text))
        if (line.rfind("library:", 0) != 0 && line.rfind("editor:", 0) != 0) out.push_back(line);
      return out;
    };
    const std::vector<std::string> a = comparable(native.Output), b = comparable(wine.Output);
    EXPECT_GT(a.size(), 20u) << native.Output;
    ASSERT_EQ(a.size(), b.size()) << l;
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << l << " line " << i;
  }
}

TEST_P(WindowsBuild, RenderMatchesNativeBuild) {
  REQUIRE_WINE();
  for (const std::string& kRenderLibrary : kRenderLibraries) {
    SCOPED_TRACE(kRenderLibrary);
    const fs::path out =
        fs::temp_directory_path() / ("talvara-render-" + std::string(Target().Name) + "-" + kRenderLibrary);
    fs::create_directories(out);
    const fs::path nativeWav = out / "native.wav", wineWav = out / "wine.wav";
    const TRun native = RunNative("talvara", "render " + Quote(NativeLibrary(kRenderLibrary).string()) + " " +
                                                 Quote(nativeWav.string()) + " " + kRenderArgs);
    const TRun wine = RunWine(
        "talvara", "render " + WinLibrary(kRenderLibrary) + " " + Quote(WindowsPath(wineWav)) + " " + kRenderArgs);
    ASSERT_EQ(native.Exit, 0) << native.Output;
    ASSERT_EQ(wine.Exit, 0) << wine.Output;

    std::vector<float> nl, nr, wl, wr;
    int nRate = 0, wRate = 0;
    ASSERT_TRUE(ReadWav(nativeWav.string(), nl, nr, nRate));
    ASSERT_TRUE(ReadWav(wineWav.string(), wl, wr, wRate));
    EXPECT_EQ(nRate, 44100);
    EXPECT_EQ(wRate, nRate);
    ASSERT_EQ(nl.size(), wl.size());
    ASSERT_EQ(nr.size(), wr.size());

    double peakNative = 0, peakWine = 0, maxDiff = 0, sumSq = 0;
    size_t where = 0;
    for (size_t i = 0; i < nl.size(); ++i) {
      for (const auto& [n, w] : {std::pair{nl[i], wl[i]}, std::pair{nr[i], wr[i]}}) {
        peakNative = std::max(peakNative, double(std::fabs(n)));
        peakWine = std::max(peakWine, double(std::fabs(w)));
        const double d = std::fabs(double(n) - double(w));
        sumSq += d * d;
        if (d > maxDiff) {
          maxDiff = d;
          where = i;
        }
      }
    }
    const double rmsDiff = std::sqrt(sumSq / (2.0 * nl.size()));
    std::printf(
        "%s render of %s: %zu frames, peak native %.6f wine %.6f, max difference %.3g at frame %zu, "
        "rms difference %.3g\n",
        Target().Name, kRenderLibrary.c_str(), nl.size(), peakNative, peakWine, maxDiff, where, rmsDiff);
    EXPECT_GT(peakNative, kAudible);
    EXPECT_GT(peakWine, kAudible);
    EXPECT_LE(maxDiff, Target().RenderTolerance) << "at frame " << where;
  }
}

TEST_P(WindowsBuild, ChunksRoundTripAndMatchNativeBuild) {
  REQUIRE_WINE();
  for (const std::string& l : kLibraries) {
    const TRun native = RunNative("talvara-check", "chunk " + Quote(NativeLibrary(l).string()));
    const TRun wine = RunWine("talvara-check", "chunk " + WinLibrary(l));
    EXPECT_EQ(native.Exit, 0) << native.Output;
    EXPECT_EQ(wine.Exit, 0) << wine.Output;
    // Sizes and hashes of the bank and the program chunk: a bank saved on one system loads on the other.
    for (const char* kind : {"bank chunk:", "program chunk:"}) {
      const auto a = LinesStartingWith(native.Output, kind), b = LinesStartingWith(wine.Output, kind);
      ASSERT_EQ(a.size(), 1u) << native.Output;
      EXPECT_EQ(a, b) << l;
    }
  }
}

TEST_P(WindowsBuild, FloatingPointRuleAtEveryEntry) {
  REQUIRE_WINE();
  for (const std::string& l : kLibraries) {
    const TRun r = RunWine("talvara-check", "fpu " + WinLibrary(l));
    EXPECT_EQ(r.Exit, 0) << l << "\n" << r.Output;
    EXPECT_EQ(r.Output.find("FAIL"), std::string::npos) << r.Output;
  }
  // The sine instrument reports what it saw inside each kind of call.
  const TRun sine = RunWine("talvara-check", "fpu " + WinLibrary("TalvaraSineTest"));
  EXPECT_EQ(LinesStartingWith(sine.Output, "inside ").size(), 5u) << sine.Output;
}

TEST_P(WindowsBuild, PostbacksRunOnTheCreatingThread) {
  REQUIRE_WINE();
  // Without a window of a live thread (the creating thread has ended) the idle call runs them.
  for (const char* verb : {"postback", "postback-idle"})
    for (const std::string& l : kLibraries) {
      const TRun r = RunWine("talvara-check", std::string(verb) + " " + WinLibrary(l));
      EXPECT_EQ(r.Exit, 0) << verb << " " << l << "\n" << r.Output;
    }
  const TRun sine = RunWine("talvara-check", "postback " + WinLibrary("TalvaraSineTest"));
  std::printf("%s", sine.Output.c_str());
  ASSERT_EQ(LinesStartingWith(sine.Output, "window delivery:").size(), 1u) << sine.Output;
  // With a display the hidden window exists and carries them.
  const char* display = std::getenv("DISPLAY");
  if (display && *display) {
    EXPECT_EQ(LinesStartingWith(sine.Output, "window delivery: yes").size(), 1u) << sine.Output;
  }
  const TRun idle = RunWine("talvara-check", "postback-idle " + WinLibrary("TalvaraSineTest"));
  EXPECT_EQ(LinesStartingWith(idle.Output, "window delivery: no").size(), 1u) << idle.Output;
}

TEST_P(WindowsBuild, ValidatePassesStrictly) {
  REQUIRE_WINE();
  // The rack positions show an empty text on purpose for their unused values 7...12.
  const TRun r =
      RunWine("talvara", "validate " + WinLibrary("Talvara1vst") + " --strict --seconds 0.5 --allow-empty 341-347");
  std::printf("%s", r.Output.c_str());
  EXPECT_EQ(r.Exit, 0) << r.Output;
  EXPECT_EQ(LinesStartingWith(r.Output, "FAIL ").size(), 0u) << r.Output;
  EXPECT_GE(LinesStartingWith(r.Output, "PASS ").size(), 9u) << r.Output;
  // Wine makes the validator's host window, and so checks the editor, only with a display.
  const char* display = std::getenv("DISPLAY");
  if (display && *display)
    EXPECT_EQ(LinesStartingWith(r.Output, "PASS editor:").size(), 1u) << r.Output;
  else
    EXPECT_EQ(LinesStartingWith(r.Output, "SKIP editor:").size(), 1u) << r.Output;
}

TEST_P(WindowsBuild, EditorOpensDrawsAndClosesInAHostWindow) {
  REQUIRE_WINE();
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "wine makes windows only with a display: run under xvfb-run";
  for (const std::string& l : kLibraries) {
    const TRun r = RunWine("talvara-check", "editor " + WinLibrary(l));
    std::printf("%s %s:\n%s", Target().Name, l.c_str(), r.Output.c_str());
    EXPECT_EQ(r.Exit, 0) << l << "\n" << r.Output;
    EXPECT_EQ(r.Output.find("FAIL"), std::string::npos) << r.Output;
    EXPECT_EQ(
        LinesStartingWith(r.Output, "editor closed").size() + LinesStartingWith(r.Output, "editor open: 0").size(), 1u)
        << r.Output;
  }
  const TRun r = RunWine("talvara-check", "editor " + WinLibrary("Talvara1vst"));
  EXPECT_EQ(LinesStartingWith(r.Output, "editor windows: 1").size(), 1u) << r.Output;
  EXPECT_EQ(LinesStartingWith(r.Output, "editor size: 774 x 414").size(), 1u) << r.Output;
  EXPECT_EQ(LinesStartingWith(r.Output, "pixels differing from the headless picture: 0 ").size(), 1u) << r.Output;
}

TEST_P(WindowsBuild, ScreenshotMatchesNativeBuild) {
  REQUIRE_WINE();
  const fs::path out = fs::temp_directory_path() / ("talvara-screenshot-" + std::string(Target().Name));
  fs::create_directories(out);
  const TRun native = RunNative("talvara", "screenshot " + Quote(NativeLibrary("Talvara1vst").string()) + " " +
                                               Quote((out / "native.png").string()) + " --all-pages");
  const TRun wine = RunWine("talvara", "screenshot " + WinLibrary("Talvara1vst") + " " +
                                           Quote(WindowsPath(out / "wine.png")) + " --all-pages");
  ASSERT_EQ(native.Exit, 0) << native.Output;
  ASSERT_EQ(wine.Exit, 0) << wine.Output;
  const size_t pages = LinesStartingWith(native.Output, "page ").size();
  EXPECT_GE(pages, 1u);
  EXPECT_EQ(LinesStartingWith(wine.Output, "page ").size(), pages) << wine.Output;
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  for (size_t p = 0; p < pages; ++p) {
    const std::string n = "-page" + std::to_string(p) + ".png";
    const std::vector<char> a = read(out / ("native" + n)), b = read(out / ("wine" + n));
    EXPECT_FALSE(a.empty()) << n;
    EXPECT_EQ(a, b) << "page " << p << " differs between the native and the " << Target().Name << " build";
  }
  fs::remove_all(out);
}

INSTANTIATE_TEST_SUITE_P(Targets, WindowsBuild, ::testing::Values(0, 1),
                         [](const auto& info) { return std::string(kTargets[info.param].Name); });

// The same checks of the host boundary on the native build, the reference of the comparisons above.
TEST(NativeBuild, FloatingPointRuleAndPostbacks) {
  for (const std::string& l : kLibraries) {
    for (const char* verb : {"fpu", "postback", "postback-idle", "chunk"}) {
      const TRun r = RunNative("talvara-check", std::string(verb) + " " + Quote(NativeLibrary(l).string()));
      EXPECT_EQ(r.Exit, 0) << verb << " " << l << "\n" << r.Output;
    }
  }
}

}  // namespace
