#include "core/platform/removal_on_signal.h"

#include <limits.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iterator>

namespace cod {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Read by the handler, so fixed storage: no allocation can happen there. Two
// sets of names, so that arming again writes the one the handler does not
// read and then switches over.
struct Names {
  char path[PATH_MAX];
  char also[PATH_MAX];
};
Names g_names[2];
volatile sig_atomic_t g_current = 0;
volatile sig_atomic_t g_armed = 0;
bool g_handlers = false;
struct sigaction g_previous[std::size(kEndingSignals)];
bool g_installed[std::size(kEndingSignals)];

extern "C" void remove_and_end(int signal) {
  if (g_armed) {
    const Names& names = g_names[g_current];
    if (names.path[0]) ::unlink(names.path);
    if (names.also[0]) ::unlink(names.also);
  }
  // The handler was installed with SA_RESETHAND: the default action ends
  // the process once the handler returns and the signal is unblocked.
  ::raise(signal);
}

void copy_name(char (&into)[PATH_MAX], const std::string& name) {
  if (name.size() >= PATH_MAX) {
    into[0] = '\0';  // cannot be guarded; the error paths still remove it
  } else {
    std::memcpy(into, name.c_str(), name.size() + 1);
  }
}

}  // namespace

void RemovalOnSignal::arm(const std::string& path, const std::string& also) {
  const sig_atomic_t next = g_armed ? 1 - g_current : g_current;
  copy_name(g_names[next].path, path);
  copy_name(g_names[next].also, also);
  g_current = next;
  g_armed = 1;
  if (g_handlers) return;
  struct sigaction remove = {};
  remove.sa_handler = remove_and_end;
  remove.sa_flags = SA_RESETHAND;
  sigemptyset(&remove.sa_mask);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    ::sigaction(kEndingSignals[i], nullptr, &g_previous[i]);
    g_installed[i] = g_previous[i].sa_handler != SIG_IGN;
    if (g_installed[i]) ::sigaction(kEndingSignals[i], &remove, nullptr);
  }
  g_handlers = true;
}

void RemovalOnSignal::disarm() {
  g_armed = 0;
  if (!g_handlers) return;
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (g_installed[i]) ::sigaction(kEndingSignals[i], &g_previous[i], nullptr);
  }
  g_handlers = false;
}

}  // namespace cod
