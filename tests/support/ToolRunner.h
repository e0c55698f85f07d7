// Runs the built talvara tool (TALVARA_TOOL_PATH, given by the integration
// tests' CMake helper) and answers what it printed.
#pragma once

#include <sys/wait.h>
#include <cstdio>
#include <string>

namespace TestSupport {

// The tool with the given arguments; both streams of its output, the exit
// code in exitCode (-1 when it did not exit normally).
inline std::string RunTool(const std::string& args, int& exitCode) {
  // A peer library's own leaks are not the tool's to report.
  const std::string command = "ASAN_OPTIONS=detect_leaks=0 \"" TALVARA_TOOL_PATH "\" " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    exitCode = -1;
    return {};
  }
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = pclose(pipe);
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// The tool's standard output alone, for tests that parse it; exit code as above.
inline std::string RunToolOutput(const std::string& args, int& exitCode) {
  const std::string command = "ASAN_OPTIONS=detect_leaks=0 \"" TALVARA_TOOL_PATH "\" " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    exitCode = -1;
    return {};
  }
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = pclose(pipe);
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

}  // namespace TestSupport
