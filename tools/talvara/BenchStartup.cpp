#include "BenchStartup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "VstHost.h"

namespace {

constexpr double Rate = 44100;
constexpr int Block = 512;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

// Wall-clock times, since start-up work may sleep on the loader's disk reads
// as well as compute. The library is loaded once on its own first, so the
// first instance's time holds only what the entry and the start calls do.
int BenchStartup(const std::string& path, int instances, double idleSeconds) {
  const double loadStart = Now();
  void* library = OpenLibraryOnly(path);
  const double loaded = Now();

  std::vector<float> left(Block), right(Block);
  auto bringUp = [&](std::unique_ptr<TVstHost>& host, double& ready, double& firstBlock) {
    const double start = Now();
    host = std::make_unique<TVstHost>(path);
    host->Start(Rate, Block);
    const double started = Now();
    host->ProcessBlock(left.data(), right.data(), Block);
    ready = started - start;
    firstBlock = Now() - started;
  };

  std::unique_ptr<TVstHost> first;
  double firstReady = 0, firstBlock = 0;
  bringUp(first, firstReady, firstBlock);

  std::vector<double> further, furtherBlock;
  {
    std::vector<std::unique_ptr<TVstHost>> others(static_cast<size_t>(instances));
    for (auto& h : others) {
      double ready = 0, block = 0;
      bringUp(h, ready, block);
      further.push_back(ready);
      furtherBlock.push_back(block);
    }
  }

  // An instance that got no note: the engine should stop rendering soon.
  const auto blocks = static_cast<long>(idleSeconds * Rate / Block);
  const double cpuStart = ThreadCpuSeconds();
  for (long b = 0; b < blocks; ++b) first->ProcessBlock(left.data(), right.data(), Block);
  const double idleCpu = ThreadCpuSeconds() - cpuStart;
  first.reset();
  CloseLibrary(library);

  std::printf("%s: library load %.3f ms\n", path.c_str(), (loaded - loadStart) * 1e3);
  std::printf("first instance ready %.3f ms, its first block %.3f ms\n", firstReady * 1e3, firstBlock * 1e3);
  std::printf("further instances ready %.3f ms, first block %.3f ms (median of %d)\n", Median(further) * 1e3,
              Median(furtherBlock) * 1e3, instances);
  if (blocks > 0) {
    const double audio = static_cast<double>(blocks) * Block / Rate;
    std::printf("idle instance %.4f %% of a core over %.1f s\n", idleCpu / audio * 100.0, audio);
  }
  return 0;
}
