/*
 * Builds a listening page for a plug-in library: for each program with a name it renders a short
 * phrase chosen by category, saves the sound and a picture of it, and adds a row to an HTML page
 * and, if asked, a Markdown table. Presets drives this. One instance lists the names, another
 * finds the yardstick program, then each named program gets a new instance for its description and
 * rendering, and CostRatio makes two more to measure its CPU use. The rows gather in memory and
 * the page is written after the last program, so an error midway leaves sounds and pictures but no
 * new page.
 */
#include "Presets.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "Demo.h"
#include "Png.h"
#include "SoundCheck.h"
#include "VstHost.h"
#include "Wav.h"
#include "WavePicture.h"

namespace {

constexpr double Rate = 44100;
constexpr int Block = 512;
// Rendered after the last note has ended, so that releases and effect tails are heard.
constexpr double TailSeconds = 1.5;
// The cost of a program: this many held voices, against a program on the registry defaults.
constexpr int CostVoices = 8;
constexpr double CostSeconds = 2.0;

// Times in beats at 120 beats per minute.
constexpr double Beat = 0.5;

// Gives all the notes the same start, length and velocity. Times are in seconds, so callers
// multiply beats by Beat.
std::vector<THostNote> Chord(const std::vector<int>& notes, double start, double length, int velocity) {
  std::vector<THostNote> out;
  for (int n : notes) out.push_back({n, start, length, velocity, 0});
  return out;
}

void Append(std::vector<THostNote>& to, const std::vector<THostNote>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// A phrase that shows what a program of the category is for.
std::vector<THostNote> PhraseFor(const std::string& category) {
  std::vector<THostNote> p;
  if (category == "BS") {
    // Sixteen half-beat steps of 0.25 s, each sounding 0.2 s so that repeated notes stay apart;
    // every fourth is accented. The line lasts 4 s.
    const int line[] = {36, 36, 48, 36, 43, 46, 36, 41, 36, 36, 48, 36, 43, 39, 41, 43};
    for (int i = 0; i < 16; ++i) p.push_back({line[i], i * Beat / 2, Beat / 2 * 0.8, i % 4 == 0 ? 110 : 90, 0});
  } else if (category == "LD") {
    const int line[] = {72, 74, 76, 79, 77, 76, 74, 72};
    const double len[] = {1, 0.5, 0.5, 2, 0.5, 0.5, 1, 2};
    double t = 0;
    // `t` counts beats and moves on after each note; the lengths add up to 8 beats, 4 s. Notes
    // sound for 95 % of their length, so a one-beat note lasts 0.475 s and a short gap follows it.
    for (int i = 0; i < 8; ++i) p.push_back({line[i], t * Beat, len[i] * Beat * 0.95, 100, 0}), t += len[i];
  } else if (category == "PD" || category == "ST" || category == "TX") {
    // Two chords of 2 s; the second starts just as the first ends, so the release of one is heard
    // under the attack of the next.
    Append(p, Chord({48, 60, 64, 67}, 0, 4 * Beat, 90));
    Append(p, Chord({45, 57, 60, 64}, 4 * Beat, 4 * Beat, 90));
  } else if (category == "BR") {
    // Three stabs of 0.2 s at 0, 0.5 and 1 s, then a chord from 1.5 s held for 2 s.
    for (int i = 0; i < 3; ++i) Append(p, Chord({55, 60, 64}, i * Beat, Beat * 0.4, 110));
    Append(p, Chord({57, 60, 65}, 3 * Beat, 4 * Beat, 100));
  } else if (category == "PL" || category == "KY" || category == "BL") {
    const int up[] = {60, 64, 67, 72, 76, 72, 67, 64};
    // A run over the first 2 s with velocities 70, 75, 80, 85 and round again, which lets the
    // response to velocity be heard, then a chord held for 1.5 s.
    for (int i = 0; i < 8; ++i) p.push_back({up[i], i * Beat / 2, Beat / 2 * 0.9, 70 + 5 * (i % 4), 0});
    Append(p, Chord({53, 60, 65, 69}, 4 * Beat, 3 * Beat, 100));
  } else if (category == "SQ" || category == "AR") {
    // Long held notes, one alone for 2 s and then a chord for 2 s, leave time for what moves while
    // a key is down.
    Append(p, Chord({48}, 0, 4 * Beat, 100));
    Append(p, Chord({57, 60, 64}, 4 * Beat, 4 * Beat, 100));
  } else if (category == "PC") {
    const int hits[] = {36, 48, 36, 60, 36, 48, 55, 60};
    // Hits of 0.1 s every 0.25 s, alternating between velocity 120 and 90.
    for (int i = 0; i < 8; ++i) p.push_back({hits[i], i * Beat / 2, 0.1, i % 2 ? 90 : 120, 0});
  } else if (category == "FX") {
    // Two notes of 1.5 s with half a second of silence between them.
    p.push_back({60, 0, 3 * Beat, 100, 0});
    p.push_back({67, 4 * Beat, 3 * Beat, 100, 0});
  } else {
    // Effect showcases and anything else: short notes with room for the effects' tails.
    const int line[] = {60, 67, 64, 72};
    // One note every 0.75 s that sounds for 0.25 s, leaving 0.5 s of room; the chord follows at 3
    // s.
    for (int i = 0; i < 4; ++i) p.push_back({line[i], i * 1.5 * Beat, Beat * 0.5, 100, 0});
    Append(p, Chord({48, 55, 64}, 6 * Beat, 2 * Beat, 100));
  }
  return p;
}

// Takes the latest end over all the notes, so their order does not matter. The "FX" phrase ends at
// 2 + 1.5 = 3.5 s and renders for 5 s; an empty phrase gives the tail alone.
double PhraseSeconds(const std::vector<THostNote>& notes) {
  double end = 0;
  for (const THostNote& n : notes) end = std::max(end, n.StartSeconds + n.LengthSeconds);
  return end + TailSeconds;
}

// The CPU cost of CostVoices held notes on a program against the same notes
// on the yardstick program. Every program, the yardstick too, plays that many
// voices: the "Voices" parameter, where the library has one, is set to
// CostVoices (a range of 1 to 32 voices). The two instances render their
// blocks in turn, so load and clock changes of the machine fall on both alike.
void PrepareCost(TVstHost& host, int program) {
  // The program is selected before the voice count is set, since a program brings its own
  // parameter values. The count maps 1 to 32 onto 0 to 1, so 8 voices are 7/31, about 0.226.
  host.Start(Rate, Block);
  host.Dispatch(effSetProgram, 0, program);
  for (int i = 0; i < host.Effect()->numParams; ++i)
    if (host.DispatchString(effGetParamName, i) == "Voices") host.SetParameter(i, float(CostVoices - 1) / 31);
}

// A result of 1 means that the program costs as much as the yardstick, 2 twice as much.
double CostRatio(const std::string& library, int program, int yardstick) {
  TVstHost hosts[2] = {TVstHost(library), TVstHost(library)};
  PrepareCost(hosts[0], program);
  PrepareCost(hosts[1], yardstick);
  std::vector<THostNote> notes;
  // Eight different pitches, 48 to 69 in steps of 3. The notes are a second longer than the
  // rendering, so no release falls inside the measurement.
  for (int v = 0; v < CostVoices; ++v) notes.push_back({48 + 3 * v, 0.0, CostSeconds + 1.0, 100, 0});
  std::vector<Demo::TSchedule> schedules = {{notes, Rate}, {notes, Rate}};
  std::vector<double> cpu;
  Demo::RenderInTurn({&hosts[0], &hosts[1]}, schedules, static_cast<int64_t>(CostSeconds * Rate), Block, cpu);
  // A yardstick with no measurable CPU time gives 0 instead of a division by zero.
  return cpu[1] > 0 ? cpu[0] / cpu[1] : 0.0;
}

// What a program of this instrument uses, read back from its parameters as
// the editor shows them: waveform, filter types, shapes, sequencers, effects
// and the modulation matrix. Another library (whose parameters have other
// names at these places) gets an empty text.
struct TUsesParam {
  // A parameter's index together with the name expected there; comparing the two is how a library
  // with another layout is recognised.
  int Index;
  const char* Name;
};
// clang-format off
constexpr TUsesParam
    kWaveform{27, "OSC1 Waveform"},
    kFilterOn[2] = {{31, "Filter1"}, {41, "Filter2"}},
    kFilterType[2][2] = {{{32, "Filter Type"}, {109, "Filter Type"}}, {{42, "Filter Type"}, {119, "Filter Type"}}},
    kFilterChn[2] = {{118, "Chn"}, {128, "Chn"}},
    kShapeOn{63, "Shape"}, kShapeType[2] = {{65, "Shape Type"}, {130, "Shape Type"}}, kShapeChn{132, "ShpChnMode"},
    kSeq[2] = {{200, "Seq1"}, {269, "Seq2"}},
    kFxOn{338, "FxOn"},
    kMatrixOn{133, "MOn"}, kMatrixFirst{134, "MSrc1"};
// Each slot takes three parameters in a row, so 22 slots from index 134 fill 134 to 199 and end
// right before "Seq1" at 200. If the layout changes, change the indices and this count together.
constexpr int kMatrixSlots = 22;
// The rack's effects in the order the page names them.
constexpr struct { TUsesParam Switch; const char* Label; } kEffects[] = {
    {{350, "RvbOn"}, "reverb"}, {{462, "ChrsOn"}, "chorus"}, {{373, "DistOn"}, "distortion"},
    {{491, "On"}, "x-filter"},  {{412, "PhsOn"}, "phaser"},  {{437, "DlyOn"}, "delay"},  {{543, "EQOn"}, "eq"},
};
// clang-format on

class TUses {
 public:
  // The index is compared with the count first, so a library with fewer parameters is not asked
  // for a name beyond its end.
  explicit TUses(TVstHost& host) : Host(host) {
    const int count = host.Effect()->numParams;
    auto fits = [&](const TUsesParam& p) {
      return p.Index < count && host.DispatchString(effGetParamName, p.Index) == p.Name;
    };
    // All or nothing: a single name out of place leaves Known false and the text empty. The matrix
    // slots after the first are checked by range alone, not by name.
    Known = fits(kWaveform) && fits(kShapeOn) && fits(kShapeType[0]) && fits(kShapeType[1]) && fits(kShapeChn) &&
            fits(kFxOn) && fits(kMatrixOn) && fits(kMatrixFirst) && kMatrixFirst.Index + 3 * kMatrixSlots <= count;
    for (int f = 0; f < 2; ++f)
      Known = Known && fits(kFilterOn[f]) && fits(kFilterType[f][0]) && fits(kFilterType[f][1]) &&
              fits(kFilterChn[f]) && fits(kSeq[f]);
    for (const auto& e : kEffects) Known = Known && fits(e.Switch);
  }
  // For the program the host has selected.
  std::string Describe() {
    if (!Known) return {};
    std::vector<std::string> parts = {Display(kWaveform)};
    std::vector<std::string> filters;
    // Both filters share one list, so a type used twice is named once. A filter's second type
    // counts unless its channel setting reads "Left".
    for (int f = 0; f < 2; ++f) {
      if (!On(kFilterOn[f])) continue;
      AddOnce(filters, Display(kFilterType[f][0]));
      if (Display(kFilterChn[f]) != "Left") AddOnce(filters, Display(kFilterType[f][1]));
    }
    for (const std::string& f : filters) parts.push_back(f);
    if (On(kShapeOn)) {
      std::vector<std::string> shapes;
      // The same rule as for the filters: the second shape is skipped when the channel mode reads
      // "Left". A shape that is off is not named even while the section is on.
      for (int side = 0; side < 2; ++side) {
        if (side == 1 && Display(kShapeChn) == "Left") break;
        const std::string shape = Display(kShapeType[side]);
        if (shape != "Shape Off") AddOnce(shapes, shape);
      }
      for (const std::string& shape : shapes) parts.push_back("shaper " + shape);
    }
    for (int q = 0; q < 2; ++q)
      if (On(kSeq[q])) parts.push_back(q == 0 ? "seq1" : "seq2");
    // The rack's own switch comes first: effects switched on inside a rack that is off are not
    // named.
    if (On(kFxOn))
      for (const auto& e : kEffects)
        if (On(e.Switch)) parts.push_back(e.Label);
    if (On(kMatrixOn)) {
      // A slot counts when its first two parameters are both above 0, for the first slot 134 and
      // 135, for the next 137 and 138. The third is not looked at.
      int slots = 0;
      for (int k = 0; k < kMatrixSlots; ++k)
        slots +=
            Host.GetParameter(kMatrixFirst.Index + 3 * k) > 0 && Host.GetParameter(kMatrixFirst.Index + 3 * k + 1) > 0;
      if (slots > 0) parts.push_back("matrix " + std::to_string(slots));
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
  }

 private:
  // Switches are normalised values, so anything above the middle counts as on.
  bool On(const TUsesParam& p) { return Host.GetParameter(p.Index) > 0.5f; }
  std::string Display(const TUsesParam& p) { return Host.DispatchString(effGetParamDisplay, p.Index); }
  static void AddOnce(std::vector<std::string>& to, const std::string& s) {
    if (std::find(to.begin(), to.end(), s) == to.end()) to.push_back(s);
  }
  // Held by reference, so the host must outlive this object; what is read belongs to the program
  // selected at the time of the call.
  TVstHost& Host;
  bool Known = false;
};

// Works character by character into a new string, so the ampersand of an inserted entity is not
// escaped again. Single quotes pass unchanged; the page puts its attributes in double quotes.
std::string Html(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// File is the name without extension that the sound and the picture share. Peak and Loudness are
// in dB, Cost is the ratio from CostRatio.
struct TRow {
  int Program;
  std::string Name, Category, File, Uses;
  double Peak, Loudness, Cost;
};

void WritePage(const std::string& path, const std::string& library, const std::vector<TRow>& rows) {
  std::ostringstream h;
  h << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Programs of " << Html(library)
    << "</title>\n<style>\nbody { font-family: sans-serif; background: #15171c; color: #dde; margin: 1em; }\n"
       "table { border-collapse: collapse; }\ntd, th { border-bottom: 1px solid #333; padding: 4px 8px; text-align: "
       "left; "
       "vertical-align: middle; }\nth { position: sticky; top: 0; background: #22252c; }\n"
       "td.n { text-align: right; font-variant-numeric: tabular-nums; }\ntd.uses { max-width: 16em; }\nimg { width: "
       "480px; display: block; }\n"
       "</style>\n</head>\n<body>\n<h1>Programs of "
    << Html(library) << "</h1>\n"
    << "<p>" << rows.size()
    << " programs. Uses: waveform, filter types, shapes, sequencers, effects and matrix slots. Peak and loudness (the "
       "loudest 0.4 s, RMS) in dBFS of the preview phrase; cost: CPU time of "
    << CostVoices
    << " held voices against a program on the registry defaults, the two rendering their blocks in turn.</p>\n"
    << "<table id=\"programs\">\n<tr><th>#</th><th>Name</th><th>Category</th><th>Uses</th><th>Picture</th><th>Peak</th>"
       "<th>Loudness</th><th>Cost</th><th>Listen</th></tr>\n";
  char buf[64];
  for (const TRow& r : rows) {
    h << "<tr class=\"program\" data-program=\"" << r.Program << "\" data-name=\"" << Html(r.Name) << "\">";
    h << "<td class=\"n\">" << r.Program << "</td><td>" << Html(r.Name) << "</td><td>" << Html(r.Category) << "</td>";
    h << "<td class=\"uses\">" << Html(r.Uses) << "</td>";
    // The address is relative, so the page finds its pictures and sounds as long as they stay in
    // the same directory.
    h << "<td><img src=\"" << r.File << ".png\" alt=\"" << Html(r.Name) << "\" loading=\"eager\"></td>";
    std::snprintf(buf, sizeof buf, "%.1f dB", r.Peak);
    h << "<td class=\"n\">" << buf << "</td>";
    std::snprintf(buf, sizeof buf, "%.1f dB", r.Loudness);
    h << "<td class=\"n\">" << buf << "</td>";
    std::snprintf(buf, sizeof buf, "%.2f&times;", r.Cost);
    h << "<td class=\"n\">" << buf << "</td>";
    h << "<td><audio controls preload=\"metadata\" src=\"" << r.File << ".wav\"></audio></td></tr>\n";
  }
  // Marks the page once the browser has every picture decoded, so a headless
  // browser's document shows whether the files were found.
  h << "</table>\n<script>\nwindow.addEventListener('load', () => {\n"
       "  const imgs = [...document.querySelectorAll('tr.program img')];\n"
       "  const audios = [...document.querySelectorAll('tr.program audio')];\n"
       "  document.body.dataset.pictures = imgs.filter(i => i.complete && i.naturalWidth > 0).length;\n"
       "  document.body.dataset.players = audios.filter(a => a.canPlayType('audio/wav') !== '').length;\n"
       "});\n</script>\n</body>\n</html>\n";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << h.str();
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The same rows as a Markdown table, for notes and reviews of the bank.
void WriteTable(const std::string& path, const std::vector<TRow>& rows) {
  std::ostringstream t;
  t << "| # | Program | Category | Uses | Peak (dBFS) | Loudness (dBFS) | Cost (" << CostVoices << " voices) |\n"
    << "|---:|---|---|---|---:|---:|---:|\n";
  char buf[96];
  for (const TRow& r : rows) {
    // The text begins with the bar that closes the "Uses" cell, so the row above it ends without
    // one.
    std::snprintf(buf, sizeof buf, " | %.1f | %.1f | %.2fx |\n", r.Peak, r.Loudness, r.Cost);
    t << "| " << r.Program << " | " << r.Name << " | " << r.Category << " | " << r.Uses << buf;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << t.str();
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// `argv` holds the arguments after the command's name, which is why the loop starts at 0. Returns
// 0 when done, 1 after an error and 2 for wrong usage.
int Presets(int argc, char** argv) {
  try {
    std::vector<std::string> positional;
    std::string table;
    for (int i = 0; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--seed") {
        if (i + 1 >= argc) throw std::runtime_error("--seed needs a value");
          // The instrument reads its generator seed from the environment when it loads.
#ifdef _WIN32
        _putenv_s("TALVARA_SEED", argv[++i]);
#else
        // This must happen before the first TVstHost is made below, because that is when the
        // library loads. The final 1 replaces a value already set.
        setenv("TALVARA_SEED", argv[++i], 1);
#endif
      } else if (a == "--table") {
        if (i + 1 >= argc) throw std::runtime_error("--table needs a file");
        table = argv[++i];
      } else {
        // Options may stand anywhere among the arguments. An unknown one lands here too, and the
        // count below then leads to the usage text.
        positional.push_back(a);
      }
    }
    if (positional.size() != 2) {
      std::fprintf(stderr, "usage: talvara presets LIB OUTDIR [--seed N] [--table FILE.md]\n");
      return 2;
    }
    const std::string library = positional[0], dir = positional[1];
    std::filesystem::create_directories(dir);

    // Keeps the program's number beside its name, since blank programs are left out and the
    // numbers may have gaps.
    std::vector<std::pair<int, std::string>> named;
    {
      TVstHost host(library);
      host.Start(Rate, Block);
      for (int k = 0; k < host.Effect()->numPrograms; ++k) {
        char name[256] = {};
        host.Dispatch(effGetProgramNameIndexed, k, -1, name);
        const std::string n = name;
        // An empty name and one made of spaces both count as blank; the search for the yardstick
        // below uses the same test.
        if (n.find_first_not_of(' ') != std::string::npos) named.emplace_back(k, n);
      }
    }
    if (named.empty()) throw std::runtime_error("the library names no programs");
    // A blank program plays the registry defaults; without one, program 0 is the yardstick.
    int blank = 0;
    {
      TVstHost host(library);
      host.Start(Rate, Block);
      // Searches from the end, so the highest-numbered blank program is taken: with 128 programs
      // of which the first 40 are named, that is 127.
      for (int k = host.Effect()->numPrograms - 1; k >= 0; --k) {
        char name[256] = {};
        host.Dispatch(effGetProgramNameIndexed, k, -1, name);
        if (std::string(name).find_first_not_of(' ') == std::string::npos) {
          blank = k;
          break;
        }
      }
    }
#ifndef _WIN32
    // The progress line rewrites itself with a carriage return, which makes sense on a terminal
    // but would clutter a log.
    const bool terminal = isatty(fileno(stderr));
#else
    const bool terminal = false;
#endif
    std::vector<TRow> rows;
    for (size_t i = 0; i < named.size(); ++i) {
      const auto& [program, name] = named[i];
      if (terminal) std::fprintf(stderr, "\rpresets: %zu/%zu %-24s", i + 1, named.size(), name.c_str());
      // A new instance for each program, so no voice or effect tail of the one before gets into
      // the rendering. The program must be selected before Describe and Render, which work on the
      // current one.
      TVstHost host(library);
      host.Start(Rate, Block);
      host.Dispatch(effSetProgram, 0, program);
      const std::string uses = TUses(host).Describe();
      const std::string category = SoundCheck::Category(name);
      const std::vector<THostNote> notes = PhraseFor(category);
      const TRenderResult r = host.Render(notes, PhraseSeconds(notes));
      char file[16];
      // Padded to three digits, so program 7 gives 007.wav and 007.png and the files sort in
      // program order.
      std::snprintf(file, sizeof file, "%03d", program);
      WriteWav(dir + "/" + file + ".wav", r.Left, r.Right, static_cast<int>(Rate));
      const WavePicture::TPicture picture = WavePicture::Draw(r.Left, r.Right, Rate, name);
      Png::Write(dir + "/" + file + ".png", picture.Width, picture.Height, picture.Rgb);
      const double cost = CostRatio(library, program, blank);
      rows.push_back({program, name, category, file, uses, SoundCheck::PeakDb(r.Left, r.Right),
                      SoundCheck::LoudnessDb(r.Left, r.Right, Rate), cost});
    }
    if (terminal) std::fprintf(stderr, "\n");
    WritePage(dir + "/index.html", library, rows);
    if (!table.empty()) WriteTable(table, rows);
    double worst = 0;
    std::string worstName;
    // The comparison is strict, so of equal costs the first program keeps the place; if all the
    // costs are 0 the name stays empty.
    for (const TRow& r : rows)
      if (r.Cost > worst) worst = r.Cost, worstName = r.Name;
    std::printf(
        "presets: %zu programs into %s/index.html; the costliest, %s, takes %.2fx the defaults' CPU for %d voices\n",
        rows.size(), dir.c_str(), worstName.c_str(), worst, CostVoices);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "talvara presets: %s\n", e.what());
    return 1;
  }
}
