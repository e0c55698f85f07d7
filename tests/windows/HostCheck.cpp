// talvara-check: drives a built plug-in the way a host does and checks what
// the command-line host does not show: the bank and program chunk round trip,
// the floating-point state on both sides of every entry, and the delivery of
// postbacks from a processing thread to the thread that created the plug-in.
// Built for every target, so the same checks run natively and under wine.
// Prints what it saw; each failed check is a line starting "FAIL:" and makes
// the exit code 1.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif
#ifdef _WIN32
#include <windows.h>
#endif

#include "SineTestQueries.h"
#include "VstHost.h"

namespace {

// The framework's own parameters, present in every plug-in built on it.
constexpr int FrameworkVolume = 0, FrameworkPan = 1;

int Failures = 0;

void Check(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("FAIL: %s\n", what.c_str());
    ++Failures;
  }
}

uint64_t Fnv1a(const std::vector<uint8_t>& data) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : data) h = (h ^ b) * 1099511628211ull;
  return h;
}

intptr_t Query(TVstHost& host, int32_t code) { return host.Dispatch(effVendorSpecific, code, 0, nullptr, 0); }

// --- chunk -----------------------------------------------------------------

void ChunkRoundTrip(TVstHost& host, const std::string& libraryPath, bool program) {
  const char* kind = program ? "program" : "bank";
  // A program without a name is stored without its values.
  char name[] = "Round trip";
  host.Dispatch(effSetProgramName, 0, 0, name);
  const std::vector<uint8_t> saved = host.GetChunk(program);
  std::printf("%s chunk: %zu bytes, hash 0x%016llx\n", kind, saved.size(),
              static_cast<unsigned long long>(Fnv1a(saved)));
  Check(!saved.empty(), std::string(kind) + " chunk is empty");
  if (saved.empty()) return;

  // A changed parameter must show in the chunk, and loading the saved chunk
  // must undo it. The last parameter belongs to the program (the framework's
  // first ten are global).
  const int param = host.Effect()->numParams - 1;
  const float before = host.GetParameter(param);
  host.SetParameter(param, before < 0.5f ? 0.9f : 0.1f);
  Check(host.GetChunk(program) != saved, std::string(kind) + " chunk does not change with a parameter");
  Check(host.SetChunk(saved, program) == static_cast<intptr_t>(saved.size()),
        std::string(kind) + " chunk: setChunk does not answer its size");
  Check(host.GetParameter(param) == before, std::string(kind) + " chunk does not restore the parameter");
  Check(host.GetChunk(program) == saved, std::string(kind) + " chunk differs after loading it back");

  // A second instance that loads the chunk saves the same bytes.
  TVstHost other(libraryPath);
  other.Start(44100, 512);
  other.SetChunk(saved, program);
  Check(other.GetChunk(program) == saved, std::string(kind) + " chunk differs when saved by a second instance");
}

int Chunk(const std::string& lib) {
  TVstHost host(lib);
  host.Start(44100, 512);
  ChunkRoundTrip(host, lib, false);
  ChunkRoundTrip(host, lib, true);
  return Failures ? 1 : 0;
}

// --- fpu -------------------------------------------------------------------

struct TFpuState {
  uint16_t X87 = 0;
  uint32_t Mxcsr = 0;
};

#if defined(__x86_64__) || defined(__i386__)
TFpuState ReadFpu() {
  TFpuState s;
  __asm__ __volatile__("fnstcw %0" : "=m"(s.X87));
  s.Mxcsr = _mm_getcsr();
  return s;
}
void WriteFpu(const TFpuState& s) {
  __asm__ __volatile__("fldcw %0" : : "m"(s.X87));
  _mm_setcsr(s.Mxcsr);
}
#else
TFpuState ReadFpu() { return {}; }
void WriteFpu(const TFpuState&) {}
#endif

// A host state unlike the plug-in's in every field that the plug-in sets:
// x87 64-bit precision, rounding down in both units, the SSE overflow and
// division exceptions unmasked, no flushing. A missing restore shows, and so
// does a plug-in that inherits any of it.
constexpr TFpuState HostFpu{0x077F, 0x3980};
constexpr uint32_t FlushToZero = 0x8000, DenormalsAreZero = 0x0040;
constexpr uint32_t SseMasks = 0x1F80, SseRounding = 0x6000;
constexpr uint16_t PluginX87 = 0x003F;

// The exception flags of MXCSR are sticky and the host's own arithmetic sets
// them; the control bits are what a call must give back.
constexpr uint32_t SseFlags = 0x3F;
// Bit 6 of the x87 word is reserved and reads back as the processor likes.
constexpr uint16_t X87Control = 0x1F3F;

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(v));
  return text;
}

void ExpectRestored(const char* call) {
  const TFpuState now = ReadFpu();
  Check((now.X87 & X87Control) == (HostFpu.X87 & X87Control) && (now.Mxcsr & ~SseFlags) == HostFpu.Mxcsr,
        std::string("after ") + call + ": host state " + Hex(now.X87) + " / " + Hex(now.Mxcsr) +
            " is not the host's own");
  WriteFpu(HostFpu);
}

void ExpectPluginState(const char* call, intptr_t words) {
  const auto x87 = static_cast<uint16_t>(static_cast<uint32_t>(words) >> 16);
  const auto mxcsr = static_cast<uint32_t>(words) & 0xFFFFu;
  std::printf("inside %s: x87 0x%04X mxcsr 0x%04X\n", call, x87, mxcsr);
  Check((mxcsr & (FlushToZero | DenormalsAreZero)) == (FlushToZero | DenormalsAreZero),
        std::string(call) + ": flush-to-zero and denormals-are-zero not set inside the plug-in");
  Check((mxcsr & SseMasks) == SseMasks, std::string(call) + ": SSE exceptions not all masked inside the plug-in");
  Check((mxcsr & SseRounding) == 0, std::string(call) + ": SSE rounding is not to nearest inside the plug-in");
#if defined(__i386__)
  Check((x87 & X87Control) == PluginX87, std::string(call) + ": x87 control word inside the plug-in is not 0x003F");
#else
  Check((x87 & X87Control) == (HostFpu.X87 & X87Control),
        std::string(call) + ": the 64-bit build changed the x87 word");
#endif
}

int Fpu(const std::string& lib) {
  const TFpuState original = ReadFpu();
  std::printf("host state: x87 0x%04X mxcsr 0x%04X\n", HostFpu.X87, HostFpu.Mxcsr);
  WriteFpu(HostFpu);
  {
    TVstHost host(lib);
    ExpectRestored("the entry");
    host.Start(44100, 512);
    ExpectRestored("the dispatcher");
    host.SetParameter(FrameworkVolume, 0.5f);
    ExpectRestored("setParameter");
    volatile float v = host.GetParameter(FrameworkVolume);
    (void)v;
    ExpectRestored("getParameter");
    std::vector<float> left(512), right(512);
    host.SendMidi({{0x90, 60, 100}}, {0});
    host.ProcessBlock(left.data(), right.data(), 512, true);
    ExpectRestored("processReplacing");
    host.ProcessBlock(left.data(), right.data(), 512, false);
    ExpectRestored("process");

    if (Query(host, SineQuery::DispatcherFpu) == 0) {
      std::printf("the plug-in does not report its own state; only the host side was checked\n");
    } else {
      ExpectPluginState("the entry", Query(host, SineQuery::EntryFpu));
      ExpectPluginState("the dispatcher", Query(host, SineQuery::DispatcherFpu));
      ExpectPluginState("processing", Query(host, SineQuery::ProcessFpu));
      ExpectPluginState("setParameter", Query(host, SineQuery::SetParameterFpu));
      ExpectPluginState("getParameter", Query(host, SineQuery::GetParameterFpu));
    }
    ExpectRestored("the queries");
  }
  ExpectRestored("effClose");
  WriteFpu(original);
  return Failures ? 1 : 0;
}

// --- postback --------------------------------------------------------------

// Runs the window messages of this thread, as a host's message loop does.
void PumpMessages() {
#ifdef _WIN32
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
#endif
}

// With creatorExits the plug-in is created on a thread that ends before any
// message loop runs, so no window of a live thread can carry the postbacks
// (as when the window cannot be made at all): the idle call must run them.
int Postback(const std::string& lib, bool creatorExits) {
  std::unique_ptr<TVstHost> owned;
  if (creatorExits) {
    std::thread creator([&] { owned = std::make_unique<TVstHost>(lib); });
    creator.join();
  } else {
    owned = std::make_unique<TVstHost>(lib);
  }
  TVstHost& host = *owned;
  host.Start(44100, 512);
  // Notes and parameter changes on a processing thread of their own queue postbacks there.
  std::thread audio([&host] {
    std::vector<float> left(512), right(512);
    for (int i = 0; i < 20; ++i) {
      host.SendMidi({{0x90, static_cast<uint8_t>(60 + i), 100}, {0x80, static_cast<uint8_t>(60 + i), 0}}, {10, 300});
      host.ProcessBlock(left.data(), right.data(), 512, true);
      host.SetParameter(FrameworkPan, static_cast<float>(i) / 20.0f);
    }
  });
  audio.join();
  const intptr_t posted = Query(host, SineQuery::Posted);
  const intptr_t handledBefore = Query(host, SineQuery::Handled);
  for (int i = 0; i < 20 && Query(host, SineQuery::Handled) < posted; ++i) {
    PumpMessages();
#ifdef _WIN32
    Sleep(10);
#endif
  }
  const intptr_t byMessages = Query(host, SineQuery::Handled) - handledBefore;
  host.Dispatch(effEditIdle);
  const intptr_t afterIdle = Query(host, SineQuery::Handled) - handledBefore - byMessages;
  const intptr_t pending = Query(host, SineQuery::Pending);
  if (posted == 0) {
    std::printf("the plug-in does not report its postbacks; it survived the message loop and the idle call\n");
    return Failures ? 1 : 0;
  }
  std::printf(
      "posted %ld, run before the message loop %ld, by window messages %ld, by the idle call %ld, pending %ld\n",
      static_cast<long>(posted), static_cast<long>(handledBefore), static_cast<long>(byMessages),
      static_cast<long>(afterIdle), static_cast<long>(pending));
  std::printf("window delivery: %s\n", byMessages > 0 ? "yes" : "no");
  Check(handledBefore + byMessages + afterIdle == posted, "not every postback ran");
  Check(pending == 0, "postbacks left in the queue");
  Check(Query(host, SineQuery::HandledHere) == 1, "postbacks ran on another thread than the plug-in's window thread");
#ifdef _WIN32
  if (creatorExits) {
    // The windows of the ended threads are gone; a postback from this thread,
    // which runs a message loop, gets a window here that carries it.
    std::vector<float> left(512), right(512);
    host.SendMidi({{0x90, 72, 100}}, {0});
    host.ProcessBlock(left.data(), right.data(), 512, true);
    const intptr_t before = Query(host, SineQuery::Handled);
    for (int i = 0; i < 20 && Query(host, SineQuery::Handled) < Query(host, SineQuery::Posted); ++i) {
      PumpMessages();
      Sleep(10);
    }
    const intptr_t carried = Query(host, SineQuery::Handled) - before;
    std::printf("after the threads ended: %ld run by a window of this thread\n", static_cast<long>(carried));
    Check(carried > 0, "no window carries postbacks once the thread that made the first has ended");
  }
#endif
  return Failures ? 1 : 0;
}

// --- editor ------------------------------------------------------------------

#ifdef _WIN32
LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

BOOL CALLBACK CollectChild(HWND child, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> out;
  EnumChildWindows(parent, &CollectChild, reinterpret_cast<LPARAM>(&out));
  return out;
}

// The editor picture the library hands out without a display.
std::vector<uint8_t> HeadlessPicture(TVstHost& host, int& width, int& height) {
  TalvaraEditorPicture r{};
  r.Magic = kTalvaraPictureMagic;
  if (host.Dispatch(effVendorSpecific, kTalvaraPictureIndex, -1, &r) != 1) return {};
  width = r.Width;
  height = r.Height;
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  r.Pixels = rgba.data();
  r.Capacity = static_cast<int32_t>(rgba.size());
  if (host.Dispatch(effVendorSpecific, kTalvaraPictureIndex, -1, &r) != 1) return {};
  return rgba;
}

// How many pixels of the window differ from the picture, read back through a DIB.
long DifferingPixels(HWND window, const std::vector<uint8_t>& rgba, int width, int height) {
  HDC screen = GetDC(window);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  long differing = -1;
  if (bitmap && bits) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* bgra = static_cast<const uint8_t*>(bits);
    differing = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
      if (bgra[i] != rgba[i + 2] || bgra[i + 1] != rgba[i + 1] || bgra[i + 2] != rgba[i]) ++differing;
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(window, screen);
  return differing;
}

// A host window of our own, the editor opened in it, a user's mouse as window
// messages, the pixels read back, and the editor closed and opened again.
int Editor(const std::string& lib) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = HostWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "TalvaraCheckHost";
  RegisterClassA(&wc);
  HWND top = CreateWindowExA(0, wc.lpszClassName, "talvara-check", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 520,
                             nullptr, nullptr, wc.hInstance, nullptr);
  if (!top) {
    std::printf("FAIL: no host window could be made (no display?)\n");
    return 1;
  }
  TVstHost host(lib);
  host.Start(44100, 512);
  Check(host.Dispatch(effEditClose) == 0, "effEditClose without a window answers 1");
  Check(host.Dispatch(effEditOpen, 0, 0, nullptr) == 0, "effEditOpen with a null parent answers 1");
  HWND gone = CreateWindowExA(0, wc.lpszClassName, "", WS_CHILD, 0, 0, 10, 10, top, nullptr, wc.hInstance, nullptr);
  DestroyWindow(gone);
  Check(host.Dispatch(effEditOpen, 0, 0, gone) == 0, "effEditOpen with a destroyed parent answers 1");
  Check(ChildrenOf(top).empty(), "a refused open left a window");

  const bool hasEditor = (host.Effect()->flags & effFlagsHasEditor) != 0;
  const intptr_t opened = host.Dispatch(effEditOpen, 0, 0, top);
  std::printf("editor open: %ld\n", static_cast<long>(opened));
  if (!hasEditor) {
    Check(opened == 0, "a plug-in without an editor opened one");
    DestroyWindow(top);
    return Failures ? 1 : 0;
  }
  Check(opened == 1, "effEditOpen answers 0");
  Check(host.Dispatch(effEditOpen, 0, 0, top) == 1, "a second effEditOpen answers 0");
  const std::vector<HWND> children = ChildrenOf(top);
  std::printf("editor windows: %zu\n", children.size());
  Check(children.size() == 1, "not exactly one editor window after two opens");
  if (children.size() != 1) return 1;
  HWND editor = children[0];
  RECT client{};
  GetClientRect(editor, &client);
  std::printf("editor size: %ld x %ld\n", client.right - client.left, client.bottom - client.top);

  int width = 0, height = 0;
  const std::vector<uint8_t> picture = HeadlessPicture(host, width, height);
  Check(!picture.empty(), "no headless picture");
  Check(client.right == width && client.bottom == height, "the window is not the editor's size");
  // A press, a drag and a release, the wheel and a key, with the host's idle calls between.
  const LPARAM at = MAKELPARAM(40, 60), to = MAKELPARAM(45, 20);
  PostMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageA(editor, WM_MOUSEMOVE, MK_LBUTTON, to);
  PostMessageA(editor, WM_LBUTTONUP, 0, to);
  PostMessageA(editor, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(100, 100));
  PostMessageA(editor, WM_CHAR, 'a', 0);
  long differing = -1;
  for (int i = 0; i < 50 && differing != 0; ++i) {
    PumpMessages();
    host.Dispatch(effEditIdle);
    Sleep(10);
    differing = DifferingPixels(editor, picture, width, height);
  }
  std::printf("pixels differing from the headless picture: %ld of %d\n", differing, width * height);
  Check(differing == 0, "the window does not show the editor picture");

  Check(host.Dispatch(effEditClose) == 1, "effEditClose with a window answers 0");
  PumpMessages();
  Check(ChildrenOf(top).empty(), "the editor window outlived effEditClose");
  Check(host.Dispatch(effEditClose) == 0, "a second effEditClose answers 1");
  Check(host.Dispatch(effEditOpen, 0, 0, top) == 1, "reopening answers 0");
  Check(ChildrenOf(top).size() == 1, "reopening made no window");
  PumpMessages();
  // The host closes its window first; the editor's window went with it.
  DestroyWindow(top);
  PostMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PumpMessages();
  host.Dispatch(effEditIdle);
  Check(host.Dispatch(effEditClose) == 1, "effEditClose after the host window went answers 0");
  std::printf("editor closed\n");
  return Failures ? 1 : 0;
}
#else
int Editor(const std::string&) {
  std::printf("the editor check runs on Windows only\n");
  return 0;
}
#endif

int Usage() {
  std::fprintf(stderr, "usage: talvara-check chunk|fpu|postback|postback-idle|editor LIB\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  const std::string verb = argv[1], lib = argv[2];
  try {
    if (verb == "chunk") return Chunk(lib);
    if (verb == "fpu") return Fpu(lib);
    if (verb == "postback") return Postback(lib, false);
    if (verb == "postback-idle") return Postback(lib, true);
    if (verb == "editor") return Editor(lib);
    return Usage();
  } catch (const std::exception& e) {
    std::printf("FAIL: %s\n", e.what());
    return 1;
  }
}
