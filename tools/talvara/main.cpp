// talvara: a command-line VST 2 host and tool box.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BankText.h"
#include "BenchStartup.h"
#include "Demo.h"
#include "Png.h"
#include "Presets.h"
#include "SaveBank.h"
#include "Screenshot.h"
#include "Smf.h"
#include "Validate.h"
#include "VstHost.h"
#include "Wav.h"
#include "WavePicture.h"

namespace {

// Prints the summary to stderr, so piped stdout stays free of it, and returns 2, which lets a verb
// refuse its arguments with `return Usage();`. Failures while running end in 1 instead, through
// the handler in main.
int Usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  talvara info LIB [--editor]\n"
               "  talvara render LIB OUT.wav [--notes N:START:LEN[:VEL],...] [--length SECONDS]\n"
               "                 [--midi FILE.mid] [--rate HZ] [--block FRAMES] [--program N] [--seed N]\n"
               "                 [--set I=V,...]\n"
               "  talvara bank LIB IN OUT\n"
               "  talvara save-bank LIB OUT.fxb\n"
               "  talvara demo LIB OUT.wav [--program N] [--seed N]\n"
               "  talvara presets LIB OUTDIR [--seed N] [--table FILE.md]\n"
               "  talvara bench LIB [--vs OTHER_LIB] [--program N [--vs-program M]] [--voices N [--seconds S]]\n"
               "                [--set I=V,...] [--vs-set I=V,...]\n"
               "  talvara bench LIB --startup N\n"
               // clang-format off
               "  talvara validate LIB [--strict] [--seconds S] [--seed N] [--allow-empty I-J,...] [--only CHECK,...] [--editor]\n"
               // clang-format on
               "  talvara screenshot LIB OUT.png [--page N | --all-pages]\n"
               "Notes are MIDI note numbers; START and LEN in seconds. Without --notes or --midi a\n"
               "C major chord sounds for one second. --midi plays a Standard MIDI File (format 0\n"
               "or 1); without --length the render lasts the file and one second more.\n"
               "bank turns a bank file (FXB in chunk or regular form) or a host chunk into text,\n"
               "and such text back into the form it names; LIB gives names and display texts.\n"
               "save-bank writes LIB's bank as a host saves it (FXB in chunk form).\n"
               "demo plays a built-in phrase of chords, bass and lead into OUT.wav and draws its\n"
               "waveform and spectrum into OUT.png. bench renders that phrase through one or two\n"
               "libraries, block by block in turn, and compares their CPU time; with --startup it\n"
               "times the library load, the first instance and N further ones, and an idle minute.\n");
  return 2;
}

// Reads the id from its highest byte down, so 0x41626331 gives "Abc1". The result has four
// characters for any id, which keeps the report line intact even when the id holds control bytes.
std::string FourCCText(int32_t id) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    // The cast to unsigned keeps the shift free of sign bits for negative ids. A byte of 0x80 or
    // more fails one of the two tests below whether char is signed or not, and so becomes '?'.
    const char c = static_cast<char>((static_cast<uint32_t>(id) >> shift) & 0xFF);
    s += (c >= 32 && c < 127) ? c : '?';
  }
  return s;
}

// The split command line that the verbs share. Keys in Named have lost their leading dashes;
// values stay text until a verb converts them, so a bad number is reported only by a verb that
// reads it.
struct Options {
  std::vector<std::string> Positional;
  std::map<std::string, std::string> Named;
};

// Starts at index first, which main sets to 2 to pass over the tool name and the verb. Positional
// arguments keep their order and may stand before, between or after the options.
Options Parse(int argc, char** argv, int first) {
  Options o;
  for (int i = first; i < argc; ++i) {
    const std::string a = argv[i];
    // The one option here without a value. It must be tested before the general "--" case, which
    // would otherwise swallow the next argument as its value.
    if (a == "--editor") {
      o.Named["editor"] = "1";
    } else if (a.rfind("--", 0) == 0) {
      if (i + 1 >= argc) throw std::runtime_error("option " + a + " needs a value");
      // Takes the next argument whatever it looks like, so a value may begin with a dash. When an
      // option is repeated, the last value wins.
      o.Named[a.substr(2)] = argv[++i];
    } else {
      o.Positional.push_back(a);
    }
  }
  return o;
}

// Converts a whole option value or throws; what names the quantity in the message. Range checks
// are left to the callers, which can rely on a finite result.
double Number(const std::string& text, const char* what) {
  char* end = nullptr;
  // end must reach the terminator, so "44k" is refused at the 'k'. Empty text needs its own test
  // below, because strtod then leaves end on the terminator as if all had been read. A value such
  // as 1e999 overflows to infinity and fails the finite test.
  const double v = std::strtod(text.c_str(), &end);
  // strtod takes "nan" and "inf" too; no option means either.
  if (text.empty() || *end || !std::isfinite(v))
    throw std::runtime_error(std::string("not a number for ") + what + ": " + text);
  return v;
}

// Splits at commas, then each item at colons. "60:0:1,64:0.5:1:90" gives two notes, the first with
// the default velocity of THostNote. Empty items are skipped, so a trailing comma does no harm and
// empty text gives an empty list.
std::vector<THostNote> ParseNotes(const std::string& text) {
  std::vector<THostNote> notes;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = text.substr(pos, comma - pos);
    // For the last item comma equals text.size(), so pos ends one beyond it and the loop stops.
    // The same step ends the colon loop below.
    pos = comma + 1;
    if (item.empty()) continue;
    std::vector<std::string> parts;
    size_t p = 0;
    // The <= matters for a trailing colon: "60:0:" still yields a third, empty part, which Number
    // then refuses, rather than looking like a note with only two parts.
    while (p <= item.size()) {
      size_t colon = item.find(':', p);
      if (colon == std::string::npos) colon = item.size();
      parts.push_back(item.substr(p, colon - p));
      p = colon + 1;
    }
    if (parts.size() < 3 || parts.size() > 4) throw std::runtime_error("a note is N:START:LEN[:VEL], not " + item);
    THostNote n;
    const double note = Number(parts[0], "note");
    const double velocity = parts.size() == 4 ? Number(parts[3], "velocity") : n.Velocity;
    n.StartSeconds = Number(parts[1], "start");
    n.LengthSeconds = Number(parts[2], "length");
    // Velocity starts at 1 because MIDI treats a note-on with velocity 0 as a note-off. A length
    // of 0 is accepted. The test runs on the doubles, so the casts that follow stay within the
    // range of int.
    if (note < 0 || note > 127 || velocity < 1 || velocity > 127 || n.StartSeconds < 0 || n.LengthSeconds < 0)
      throw std::runtime_error("note out of range: " + item);
    n.Note = static_cast<int>(note);
    n.Velocity = static_cast<int>(velocity);
    notes.push_back(n);
  }
  return notes;
}

// Has to run before any TVstHost is built, which is why main calls it ahead of the verbs. The
// value is handed on as text, and without --seed the environment is left as it was.
void ApplySeed(const Options& o) {
  auto it = o.Named.find("seed");
  // The instrument reads its generator seed from the environment when it loads.
#ifdef _WIN32
  if (it != o.Named.end()) _putenv_s("TALVARA_SEED", it->second.c_str());
#else
  if (it != o.Named.end()) setenv("TALVARA_SEED", it->second.c_str(), 1);
#endif
}

// I=V,... with normalised values: sets each parameter I of the host's plug-in to V.
void ApplySettings(TVstHost& host, const std::string& list) {
  size_t pos = 0;
  // A trailing comma ends the loop quietly, but an empty item between two commas has no '=' and
  // throws, unlike in ParseNotes.
  while (pos < list.size()) {
    size_t comma = list.find(',', pos);
    if (comma == std::string::npos) comma = list.size();
    const std::string item = list.substr(pos, comma - pos);
    pos = comma + 1;
    const size_t eq = item.find('=');
    if (eq == std::string::npos) throw std::runtime_error("a setting is INDEX=VALUE, not " + item);
    const double index = Number(item.substr(0, eq), "parameter index");
    const double value = Number(item.substr(eq + 1), "parameter value");
    // The upper bound comes from the loaded plug-in, so the host must exist before a list can be
    // checked. Items are applied one by one: if the third is bad, the first two have already been
    // set when the exception leaves.
    if (index < 0 || index >= host.Effect()->numParams || value < 0 || value > 1)
      throw std::runtime_error("setting out of range: " + item);
    host.SetParameter(static_cast<int>(index), static_cast<float>(value));
  }
}

// Queries the plug-in through the dispatcher and prints what it answers, without rendering audio.
// The host is started first, so the answers come from a running instance.
int Info(const Options& o) {
  if (o.Positional.size() != 1) return Usage();
  TVstHost host(o.Positional[0]);
  host.Start(44100, 512);
  AEffect* e = host.Effect();
  std::printf("library: %s\n", o.Positional[0].c_str());
  std::printf("effect name: %s\n", host.DispatchString(effGetEffectName).c_str());
  std::printf("product: %s\n", host.DispatchString(effGetProductString).c_str());
  std::printf("vendor: %s\n", host.DispatchString(effGetVendorString).c_str());
  std::printf("vendor version: %ld\n", static_cast<long>(host.Dispatch(effGetVendorVersion)));
  std::printf("unique id: %s (0x%08X)\n", FourCCText(e->uniqueID).c_str(), static_cast<unsigned>(e->uniqueID));
  std::printf("version: %d\n", e->version);
  std::printf("vst version: %ld\n", static_cast<long>(host.Dispatch(effGetVstVersion)));
  std::printf("category: %ld\n", static_cast<long>(host.Dispatch(effGetPlugCategory)));
  std::printf("programs: %d\nparameters: %d\ninputs: %d\noutputs: %d\n", e->numPrograms, e->numParams, e->numInputs,
              e->numOutputs);
  // The line stays open here: the name of each set bit is appended, and the newline follows the
  // loop. Bits missing from the table still show in the hexadecimal value.
  std::printf("flags: 0x%X", static_cast<unsigned>(e->flags));
  // clang-format off
  const std::pair<int32_t, const char*> flags[] = {
      {effFlagsHasEditor, "HasEditor"},         {effFlagsHasClip, "HasClip"},
      {effFlagsHasVu, "HasVu"},                 {effFlagsCanMono, "CanMono"},
      {effFlagsCanReplacing, "CanReplacing"},   {effFlagsProgramChunks, "ProgramChunks"},
      {effFlagsIsSynth, "IsSynth"},             {effFlagsNoSoundInStop, "NoSoundInStop"},
      {effFlagsCanDoubleReplacing, "CanDoubleReplacing"}};
  // clang-format on
  for (const auto& [bit, name] : flags)
    if (e->flags & bit) std::printf(" %s", name);
  std::printf("\n");
#ifndef _WIN32
  // Some toolkits end the process when asked for a window size without a display.
  const bool display = (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) || o.Named.count("editor");
#else
  const bool display = true;
#endif
  if ((e->flags & effFlagsHasEditor) && !display)
    std::printf("editor: not queried without a display (--editor asks anyway)\n");
  if ((e->flags & effFlagsHasEditor) && display) {
    // The plug-in answers by pointing rect at a rectangle of its own, so nothing is freed here. It
    // starts as null so that a plug-in which ignores the call prints no size.
    ERect* rect = nullptr;
    host.Dispatch(effEditGetRect, 0, 0, &rect);
    if (rect) std::printf("editor: %d x %d\n", rect->right - rect->left, rect->bottom - rect->top);
  }
  for (const char* what : {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent",
                           "receiveVstTimeInfo", "offline", "midiProgramNames", "bypass", ""}) {
    std::printf("canDo \"%s\": %ld\n", what, static_cast<long>(host.Dispatch(effCanDo, 0, 0, const_cast<char*>(what))));
  }
  for (int i = 0; i < e->numOutputs; ++i) {
    // Zeroed for each output, so nothing carries over from the one before. The precision in the
    // format stops the print at kVstMaxLabelLen even if the plug-in filled the label without a
    // terminator.
    VstPinProperties pin{};
    if (host.Dispatch(effGetOutputProperties, i, 0, &pin))
      std::printf("output %d: \"%.*s\" flags 0x%X\n", i, kVstMaxLabelLen, pin.label, static_cast<unsigned>(pin.flags));
    else
      std::printf("output %d: no properties\n", i);
  }
  for (int i = 0; i < e->numParams; ++i) {
    const std::string name = host.DispatchString(effGetParamName, i);
    const std::string display = host.DispatchString(effGetParamDisplay, i);
    const std::string label = host.DispatchString(effGetParamLabel, i);
    std::printf("param %d: name \"%s\" display \"%s\" label \"%s\" value %.6g\n", i, name.c_str(), display.c_str(),
                label.c_str(), static_cast<double>(host.GetParameter(i)));
  }
  for (int i = 0; i < e->numPrograms; ++i) {
    // Far larger than the 24 characters VST 2 allots to a program name, for plug-ins that write
    // more. The zero fill makes an unanswered query print as an empty name.
    char name[512] = {};
    host.Dispatch(effGetProgramNameIndexed, i, -1, name);
    std::printf("program %d: \"%s\"\n", i, name);
  }
  return 0;
}

// Checks the options that need no plug-in before loading the library, so a wrong rate or note list
// fails early. Only --program and --set wait for the host, since their limits come from the
// effect.
int Render(const Options& o) {
  if (o.Positional.size() != 2) return Usage();
  auto get = [&](const char* key, const char* fallback) {
    auto it = o.Named.find(key);
    return it == o.Named.end() ? std::string(fallback) : it->second;
  };
  const double rate = Number(get("rate", "44100"), "rate");
  // Range checks come before the conversion to int, which is undefined beyond its range.
  const double blockValue = Number(get("block", "512"), "block");
  if (blockValue < 1 || blockValue > 65536) throw std::runtime_error("block must lie in 1..65536");
  const int block = static_cast<int>(blockValue);
  if (o.Named.count("midi") && o.Named.count("notes")) throw std::runtime_error("give --notes or --midi, not both");
  // Stays empty without --midi. Its events and its length are used further down only when that
  // option was given.
  TSmfSequence midi;
  if (o.Named.count("midi")) midi = ReadSmfFile(o.Named.at("midi"));
  // A MIDI file sets the length: its last event and a second for the release.
  const double fallback = o.Named.count("midi") ? midi.LengthSeconds + 1.0 : 2.0;
  // An explicit --length wins over the file's. A file whose last event falls at 5.5 s renders 6.5
  // s by default; one running past 3599 s exceeds the limit below and needs --length.
  const double length = o.Named.count("length") ? Number(o.Named.at("length"), "length") : fallback;
  if (rate < 8000 || rate > 384000) throw std::runtime_error("rate must lie in 8000..384000");
  if (length <= 0 || length > 3600) throw std::runtime_error("length must lie in (0, 3600] seconds");
  // The default is a C major chord: notes 60, 64 and 67 from 0 s, each held for one second of the
  // default two. With --midi this list is still parsed but not played.
  const std::vector<THostNote> notes = ParseNotes(get("notes", "60:0:1,64:0:1,67:0:1"));

  TVstHost host(o.Positional[0]);
  host.Start(rate, block);
  // The program goes first because selecting one normally replaces the parameter values, which
  // would undo --set.
  if (o.Named.count("program")) {
    const double program = Number(o.Named.at("program"), "program");
    if (program < 0 || program >= host.Effect()->numPrograms) throw std::runtime_error("no such program");
    host.Dispatch(effSetProgram, 0, static_cast<intptr_t>(program));
  }
  // --set I=V,... after the program, as in bench.
  if (o.Named.count("set")) ApplySettings(host, o.Named.at("set"));
  const TRenderResult r =
      o.Named.count("midi") ? RenderMidiEvents(host, midi.Events, length) : host.Render(notes, length);
  WriteWav(o.Positional[1], r.Left, r.Right, static_cast<int>(rate));
  // The speed is audio seconds per CPU second: 2 s rendered in 0.05 s shows as 40.0x. A CPU time
  // too short to measure prints 0.0x instead of dividing by zero.
  std::printf("rendered %zu frames at %.0f Hz: peak %.6f rms %.6f cpu %.3f s (%.1fx real time)\n", r.Left.size(), rate,
              r.Peak(), r.Rms(), r.CpuSeconds, r.CpuSeconds > 0 ? length / r.CpuSeconds : 0.0);
  return 0;
}

// Binary mode keeps Windows from translating line ends or stopping at a 0x1A byte, either of which
// would damage a bank. An empty file gives an empty vector, not an error.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

void WriteBytes(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffer, so a full disk may show only now. The stream state also remembers
  // a failed open or write, which lets the single test below cover all three.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The switch has no default, so compilers can warn when a new form lacks a name. The return after
// it catches a value outside the enumerators.
const char* FormName(TBankForm form) {
  switch (form) {
    case TBankForm::FxbChunk:
      return "FXB bank in chunk form";
    case TBankForm::FxbRegular:
      return "FXB bank in regular form";
    case TBankForm::BankChunk:
      return "bank chunk";
    case TBankForm::ProgramChunk:
      return "program chunk";
  }
  return "bank";
}

// Text in, the binary form it names out; anything else in, text out.
int Bank(const Options& o) {
  if (o.Positional.size() != 3) return Usage();
  const std::vector<uint8_t> in = ReadBytes(o.Positional[1]);
  // The content decides the direction, not the file name. This branch never loads LIB, though the
  // argument is still required to keep the positions of IN and OUT.
  if (IsBankText(in.data(), in.size())) {
    const TBankDocument doc = ReadBankText(std::string(in.begin(), in.end()));
    const std::vector<uint8_t> out = WriteBankBinary(doc);
    WriteBytes(o.Positional[2], out.data(), out.size());
    std::printf("wrote %s of %zu programs, %zu bytes\n", FormName(doc.Form), doc.Programs.size(), out.size());
    return 0;
  }
  const TBankDocument doc = ReadBankBinary(in.data(), in.size());
  // Only this direction needs the plug-in, to supply names and display texts. The describer works
  // on the host and so must not outlive it; declared after it, it is destroyed first.
  TVstHost host(o.Positional[0]);
  host.Start(44100, 512);
  THostParamDescriber describer(host);
  const std::string text = WriteBankText(doc, &describer);
  WriteBytes(o.Positional[2], text.data(), text.size());
  std::printf("read %s of %zu programs into text\n", FormName(doc.Form), doc.Programs.size());
  return 0;
}

// ---- demo and bench: the built-in phrase ----

constexpr double DemoRate = 44100;
// Frames per block for both demo and bench. The bench passes the same number to Start and to
// RenderInTurn, and the two must stay equal.
constexpr int DemoBlock = 512;

// Looks for key first and falls back to "program", so bench can give its second library a program
// of its own or let it share the first's. With neither option the plug-in keeps the program it
// started with.
void SelectProgram(TVstHost& host, const Options& o, const char* key = "program") {
  auto it = o.Named.find(key);
  if (it == o.Named.end()) it = o.Named.find("program");
  if (it == o.Named.end()) return;
  const int program = static_cast<int>(Number(it->second, "program"));
  if (program < 0 || program >= host.Effect()->numPrograms) throw std::runtime_error("no such program");
  host.Dispatch(effSetProgram, 0, program);
}

// Swaps the extension for .png: "out/demo.wav" becomes "out/demo.png". A dot counts only after the
// last slash of either kind, so "take.1/demo" becomes "take.1/demo.png" and the directory name is
// left whole.
std::string PictureBeside(const std::string& wav) {
  const size_t dot = wav.find_last_of('.');
  const size_t slash = wav.find_last_of("/\\");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return wav.substr(0, dot) + ".png";
  return wav + ".png";
}

int DemoVerb(const Options& o) {
  if (o.Positional.size() != 2) return Usage();
  // -1 stands for no --program and is passed on to Demo::Render as such. The range test below
  // therefore applies only when the option was given.
  const int program = o.Named.count("program") ? static_cast<int>(Number(o.Named.at("program"), "program")) : -1;
  if (o.Named.count("program") && (program < 0 || program > 127)) throw std::runtime_error("no such program");
  const double seconds = Demo::PhraseSeconds();
  // Goes into Demo::Render empty and is used afterwards for the picture and the report, so both
  // have to follow the render.
  std::string title;
  const TRenderResult r = Demo::Render(o.Positional[0], DemoRate, DemoBlock, program, title);
  WriteWav(o.Positional[1], r.Left, r.Right, static_cast<int>(DemoRate));
  const std::string png = PictureBeside(o.Positional[1]);
  const WavePicture::TPicture picture = WavePicture::Draw(r.Left, r.Right, DemoRate, title);
  Png::Write(png, picture.Width, picture.Height, picture.Rgb);
  std::printf("demo \"%s\": %.1f s at %.0f Hz, peak %.6f rms %.6f, cpu %.3f s (%.1fx real time); picture %s\n",
              title.c_str(), seconds, DemoRate, r.Peak(), r.Rms(), r.CpuSeconds,
              r.CpuSeconds > 0 ? seconds / r.CpuSeconds : 0.0, png.c_str());
  return 0;
}

// Both libraries get the same blocks in turn, so load and clock changes of
// the machine fall on both alike.
int BenchVerb(const Options& o) {
  if (o.Positional.size() != 1) return Usage();
  // A separate measurement that returns before any host is built here, so the options for
  // comparing and for voices have no effect on it. The 60.0 is the idle minute, in seconds.
  if (o.Named.count("startup"))
    return BenchStartup(o.Positional[0], static_cast<int>(Number(o.Named.at("startup"), "startup")), 60.0);
  std::vector<std::string> paths = {o.Positional[0]};
  if (o.Named.count("vs")) paths.push_back(o.Named.at("vs"));
  // paths, hosts, schedules and cpu run in parallel: index h means the same library in each, with
  // 0 for LIB and 1 for --vs.
  std::vector<std::unique_ptr<TVstHost>> hosts;
  std::vector<Demo::TSchedule> schedules;
  // --voices N holds N different notes for --seconds instead of playing the phrase.
  std::vector<THostNote> notes = Demo::Phrase();
  double seconds = Demo::PhraseSeconds();
  if (o.Named.count("voices")) {
    const int voices = static_cast<int>(Number(o.Named.at("voices"), "voices"));
    seconds = o.Named.count("seconds") ? Number(o.Named.at("seconds"), "seconds") : 10.0;
    if (voices < 1 || voices > 64) throw std::runtime_error("voices must lie in 1..64");
    if (seconds <= 0 || seconds > 600) throw std::runtime_error("seconds must lie in (0, 600]");
    notes.clear();
    // Each note lasts a second longer than the measurement, so none is released within it and the
    // voice count holds steady. With the maximum of 64 voices the notes run from 36 to 99, inside
    // the MIDI range.
    for (int v = 0; v < voices; ++v) notes.push_back({36 + v, 0.0, seconds + 1.0, 100, 0});
  }
  for (size_t h = 0; h < paths.size(); ++h) {
    hosts.push_back(std::make_unique<TVstHost>(paths[h]));
    hosts.back()->Start(DemoRate, DemoBlock);
    // --program selects in both libraries unless --vs-program names the second's.
    SelectProgram(*hosts.back(), o, h == 0 ? "program" : "vs-program");
    // --set applies to the first library, --vs-set to the second: I=V,... with
    // normalised values, since parameter numbers belong to each library.
    const char* key = h == 0 ? "set" : "vs-set";
    if (o.Named.count(key)) ApplySettings(*hosts.back(), o.Named.at(key));
    schedules.emplace_back(notes, DemoRate);
  }
  // Rounds to whole frames rather than cutting off: 10 s at 44100 Hz makes 441000. Every host
  // renders this same total.
  const auto total = static_cast<int64_t>(std::llround(seconds * DemoRate));
  // Borrowed pointers for RenderInTurn. The hosts vector keeps ownership and has to stay alive and
  // unchanged until the render is done.
  std::vector<TVstHost*> turns;
  for (auto& host : hosts) turns.push_back(host.get());
  std::vector<double> cpu;
  Demo::RenderInTurn(turns, schedules, total, DemoBlock, cpu);
  for (size_t h = 0; h < hosts.size(); ++h)
    std::printf("%s: %.5f cpu s per audio s (%.1fx real time) over %.1f s\n", paths[h].c_str(), cpu[h] / seconds,
                cpu[h] > 0 ? seconds / cpu[h] : 0.0, seconds);
  // The second library's CPU time over the first's, so a value above 1 means --vs is the dearer
  // one: 0.6 s against 0.4 s prints 1.500.
  if (hosts.size() == 2)
    std::printf("ratio %s / %s: %.3f\n", paths[1].c_str(), paths[0].c_str(), cpu[0] > 0 ? cpu[1] / cpu[0] : 0.0);
  return 0;
}

}  // namespace

// Chooses the verb and turns its outcome into the exit code: 2 for a missing or unknown verb, 1
// for an exception caught below, otherwise whatever the verb returns.
int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string verb = argv[1];
  if (verb == "screenshot") return ScreenshotVerb(argc - 2, argv + 2);
  try {
    // validate and presets get the raw arguments after the verb and do not go through Parse, which
    // would take the word after a bare flag such as --strict for its value.
    if (verb == "validate") return Validate(argc - 2, argv + 2);
    if (verb == "presets") return Presets(argc - 2, argv + 2);
    const Options o = Parse(argc, argv, 2);
    // Must precede the verbs below, because each of them loads the library by itself and a seed
    // set later would come too late.
    ApplySeed(o);
    if (verb == "info") return Info(o);
    if (verb == "render") return Render(o);
    if (verb == "bank") return Bank(o);
    if (verb == "save-bank") return SaveBankVerb(o.Positional);
    if (verb == "demo") return DemoVerb(o);
    if (verb == "bench") return BenchVerb(o);
    return Usage();
  } catch (const std::exception& e) {
    // Errors go to stderr with the verb in front, so the results on stdout stay separate. Hosts
    // built inside the try block have already been destroyed by the time this prints.
    std::fprintf(stderr, "talvara %s: %s\n", verb.c_str(), e.what());
    return 1;
  }
}
