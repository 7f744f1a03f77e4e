#include "decoder/platform/linux_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace cod::decoder {
namespace {

// Those whose default action ends the process and that another process or
// a limit may send; the faults of the program itself are left alone.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// What the handlers read: signals are the process's, so this is too. Set
// before a handler can see it, then only read there.
RemovalOnSignal* g_removals = nullptr;
std::atomic<int> g_tty{-1};  // while the prompt has echo off
termios g_shown, g_silent;
char g_prompt[256];
size_t g_prompt_size = 0;
std::atomic<unsigned> g_stops{0};

void set_handler(int signal, void (*handler)(int), int flags, struct sigaction* previous) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  for (const int stop : kStopSignals) sigaddset(&action.sa_mask, stop);
  ::sigaction(signal, &action, previous);
}

bool in_foreground(int tty) {
  return ::tcgetpgrp(tty) == ::getpgrp();
}

extern "C" void end_by_signal(int signal) {
  const int tty = g_tty;
  // Flushed: what was typed of the password must not reach the shell.
  if (tty >= 0) ::tcsetattr(tty, TCSAFLUSH, &g_shown);
  if (g_removals) g_removals->remove_now();
  // Installed with SA_RESETHAND: the default action ends the process once
  // the handler returns and the signal is unblocked.
  ::raise(signal);
}

extern "C" void stop_at_prompt(int signal) {
  const int saved_errno = errno;
  const int tty = g_tty;
  if (tty >= 0 && in_foreground(tty)) ::tcsetattr(tty, TCSAFLUSH, &g_shown);
  g_stops.fetch_add(1);
  struct sigaction mine;
  set_handler(signal, SIG_DFL, 0, &mine);
  ::raise(signal);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  // The process stops here, and goes on when continued.
  ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  ::sigaction(signal, &mine, nullptr);
  if (tty >= 0 && in_foreground(tty)) {
    ::tcsetattr(tty, TCSAFLUSH, &g_silent);
    for (size_t done = 0; done < g_prompt_size;) {
      const ssize_t n = ::write(tty, g_prompt + done, g_prompt_size - done);
      if (n <= 0) break;
      done += size_t(n);
    }
  }
  errno = saved_errno;
}

struct sigaction g_previous_stops[std::size(kStopSignals)];

}  // namespace

void take_ending_signals(RemovalOnSignal& removals) {
  g_removals = &removals;
  for (const int signal : kEndingSignals) {
    struct sigaction now;
    ::sigaction(signal, nullptr, &now);
    // Ignored by whoever started the program (nohup): it stays so.
    if (now.sa_handler != SIG_IGN) set_handler(signal, end_by_signal, SA_RESETHAND, nullptr);
  }
  set_handler(SIGPIPE, SIG_IGN, 0, nullptr);
  set_handler(SIGXFSZ, SIG_IGN, 0, nullptr);
}

SilencedPrompt::SilencedPrompt(int tty, const termios& shown, const termios& silent,
                               std::string_view prompt) {
  g_shown = shown;
  g_silent = silent;
  g_prompt_size = std::min(prompt.size(), sizeof g_prompt);
  std::memcpy(g_prompt, prompt.data(), g_prompt_size);
  g_tty = tty;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    ::sigaction(kStopSignals[i], nullptr, &g_previous_stops[i]);
    if (g_previous_stops[i].sa_handler == SIG_DFL) {
      set_handler(kStopSignals[i], stop_at_prompt, SA_RESTART, nullptr);
    }
  }
}

SilencedPrompt::~SilencedPrompt() {
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    ::sigaction(kStopSignals[i], &g_previous_stops[i], nullptr);
  }
  g_tty = -1;
}

unsigned SilencedPrompt::stops() {
  return g_stops;
}

}  // namespace cod::decoder
