// A virtual X server of the test's own: Xvfb on a display number it picks
// itself (-displayfd), so parallel tests never collide, and DISPLAY pointed at
// it for the test program. Stopped when the program ends.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class TXvfb {
 public:
  // Started at the first call; Why() is empty when it runs.
  static TXvfb& Instance() {
    static TXvfb server;
    return server;
  }
  const std::string& Why() const { return Reason; }

  ~TXvfb() {
    if (Pid > 0) {
      kill(Pid, SIGTERM);
      waitpid(Pid, nullptr, 0);
    }
  }

 private:
  TXvfb() {
    int fds[2];
    if (pipe(fds) != 0) {
      Reason = "no pipe for Xvfb";
      return;
    }
    Pid = fork();
    if (Pid == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (Pid < 0) {
      close(fds[0]);
      Reason = "cannot start Xvfb";
      return;
    }
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
      char buffer[32];
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
      int status = 0;
      const bool ended = waitpid(Pid, &status, WNOHANG) == Pid;
      if (!ended) {
        kill(Pid, SIGTERM);
        waitpid(Pid, nullptr, 0);
      }
      Pid = -1;
      Reason = ended && WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "Xvfb is not installed (Debian package xvfb)"
                                                                        : "Xvfb did not start";
      return;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
  }

  pid_t Pid = -1;
  std::string Reason;
};

// clang-format off
#define REQUIRE_XVFB()                                                                    \
  do {                                                                                    \
    if (const std::string& why = TXvfb::Instance().Why(); !why.empty()) GTEST_SKIP() << why; \
  } while (0)
// clang-format on
