#include "core/platform/removal_on_signal.h"

#include <limits.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iterator>

namespace cod {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Read by the handler, so fixed storage: no allocation can happen there.
char g_path[PATH_MAX];
volatile sig_atomic_t g_armed = 0;
struct sigaction g_previous[std::size(kEndingSignals)];
bool g_installed[std::size(kEndingSignals)];

extern "C" void remove_and_end(int signal) {
  if (g_armed) ::unlink(g_path);
  // The handler was installed with SA_RESETHAND: the default action ends
  // the process once the handler returns and the signal is unblocked.
  ::raise(signal);
}

}  // namespace

void RemovalOnSignal::arm(const std::string& path) {
  if (path.size() >= sizeof g_path) return;  // cannot be guarded; the error paths still remove it
  std::memcpy(g_path, path.c_str(), path.size() + 1);
  g_armed = 1;
  struct sigaction remove = {};
  remove.sa_handler = remove_and_end;
  remove.sa_flags = SA_RESETHAND;
  sigemptyset(&remove.sa_mask);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    ::sigaction(kEndingSignals[i], nullptr, &g_previous[i]);
    g_installed[i] = g_previous[i].sa_handler != SIG_IGN;
    if (g_installed[i]) ::sigaction(kEndingSignals[i], &remove, nullptr);
  }
}

void RemovalOnSignal::disarm() {
  if (!g_armed) return;
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (g_installed[i]) ::sigaction(kEndingSignals[i], &g_previous[i], nullptr);
  }
  g_armed = 0;
}

}  // namespace cod
