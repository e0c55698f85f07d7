// The editor's pictures without a display: the library hands them over through
// its vendor-specific picture call (VstInterface.h), the same picture its
// window shows, and they are written as PNG files.
#include "Screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "Png.h"
#include "VstHost.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: talvara screenshot LIB OUT.png [--page N | --all-pages]\n"
               "Writes the editor picture of page N (default: the page the editor opens on) to\n"
               "OUT.png; --all-pages writes every page, as OUT-page0.png, OUT-page1.png, ...\n");
  return 2;
}

// One picture as fetched: Rgba holds Width x Height pixels of four bytes each, and Page is the
// number the library answered, so it is a real page even when -1 was asked for.
struct TPicture {
  int Width = 0, Height = 0, Page = 0, PageCount = 0;
  std::vector<uint8_t> Rgba;
};

// Page -1: the page the editor shows. Throws when the library refuses.
TPicture Fetch(TVstHost& host, int page) {
  // The library is asked twice with this record: first without a buffer, to learn size and page,
  // then with Pixels and Capacity set.
  TalvaraEditorPicture record{};
  record.Magic = kTalvaraPictureMagic;
  if (host.Dispatch(effVendorSpecific, kTalvaraPictureIndex, page, &record) != 1) {
    if (page == -1) throw std::runtime_error("the library hands out no editor picture");
    // A refused page number is followed by a query for page -1, which tells a page out of range
    // from a library without pictures and supplies the page count for the message.
    TalvaraEditorPicture sizes{};
    sizes.Magic = kTalvaraPictureMagic;
    if (host.Dispatch(effVendorSpecific, kTalvaraPictureIndex, -1, &sizes) == 1)
      throw std::runtime_error("no page " + std::to_string(page) + ": the editor has pages 0 to " +
                               std::to_string(sizes.PageCount - 1));
    throw std::runtime_error("the library hands out no editor picture");
  }
  // The size is checked before it decides an allocation. At the upper limit, 16384 x 16384 x 4 is
  // 1073741824 bytes, which still fits the 32-bit Capacity.
  if (record.Width <= 0 || record.Height <= 0 || record.Width > 16384 || record.Height > 16384)
    throw std::runtime_error("the library answered an editor size of " + std::to_string(record.Width) + " x " +
                             std::to_string(record.Height));
  TPicture p;
  p.Width = record.Width;
  p.Height = record.Height;
  p.Page = record.Page;
  p.PageCount = record.PageCount;
  p.Rgba.assign(static_cast<size_t>(p.Width) * p.Height * 4, 0);
  record.Pixels = p.Rgba.data();
  record.Capacity = static_cast<int32_t>(p.Rgba.size());
  // Asks for the page the first call answered, not for -1 again, so the pixels belong to the page
  // whose size was measured.
  if (host.Dispatch(effVendorSpecific, kTalvaraPictureIndex, record.Page, &record) != 1)
    throw std::runtime_error("the library did not hand out the picture of page " + std::to_string(p.Page));
  return p;
}

void WritePng(const std::string& path, const TPicture& p) {
  std::vector<uint8_t> rgb(static_cast<size_t>(p.Width) * p.Height * 3);
  // Drops the fourth byte of each pixel: pixel 2 moves from bytes 8-10 to bytes 6-8.
  for (size_t i = 0, j = 0; i < p.Rgba.size(); i += 4, j += 3) {
    rgb[j] = p.Rgba[i];
    rgb[j + 1] = p.Rgba[i + 1];
    rgb[j + 2] = p.Rgba[i + 2];
  }
  Png::Write(path, p.Width, p.Height, rgb);
  std::printf("page %d: %d x %d -> %s\n", p.Page, p.Width, p.Height, path.c_str());
}

// For page 2, "out/ed.png" becomes "out/ed-page2.png". In "shots.v1/ed" the dot stands before the
// slash, so it is no extension and the result is "shots.v1/ed-page2.png".
std::string PagePath(const std::string& out, int page) {
  const size_t dot = out.rfind('.');
  const size_t slash = out.find_last_of("/\\");
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExtension ? out.substr(0, dot) : out;
  const std::string extension = hasExtension ? out.substr(dot) : ".png";
  return stem + "-page" + std::to_string(page) + extension;
}

}  // namespace

int ScreenshotVerb(int argc, char** argv) {
  std::vector<std::string> positional;
  bool all = false;
  // -1 also marks that no --page was given, which is why negative numbers are refused below.
  int page = -1;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--all-pages") {
      all = true;
    } else if (a == "--page") {
      if (i + 1 >= argc) return Usage();
      const std::string text = argv[++i];
      char* end = nullptr;
      const long n = std::strtol(text.c_str(), &end, 10);
      // Trailing characters, as in "12x", leave end short of the terminator; an empty text would
      // not, so it is tested separately.
      if (text.empty() || *end || n < 0 || n > 0xFFFF) {
        std::fprintf(stderr, "talvara screenshot: not a page number: %s\n", text.c_str());
        return 2;
      }
      page = static_cast<int>(n);
    } else if (a.rfind("--", 0) == 0) {
      return Usage();
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2 || (all && page != -1)) return Usage();
  try {
    TVstHost host(positional[0]);
    host.Start(44100, 512);
    if (!all) {
      WritePng(positional[1], Fetch(host, page));
      return 0;
    }
    // Page 0 comes first because its answer carries the page count. Each page is written before
    // the next is fetched, so a later failure leaves the earlier files in place.
    const TPicture first = Fetch(host, 0);
    WritePng(PagePath(positional[1], 0), first);
    for (int p = 1; p < first.PageCount; ++p) WritePng(PagePath(positional[1], p), Fetch(host, p));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "talvara screenshot: %s\n", e.what());
    return 1;
  }
}
