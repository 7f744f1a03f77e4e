// The files that a signal must not leave behind: the hidden file of a data
// file being written, and the data file's own name from the moment this
// process may have put its file there until the decode reports it. The disk
// notes them here; the program that hosts the core owns the signals, and its
// handler of the signals that end the process calls remove_now() (or the
// program hands the disk no list at all, and nothing is removed on signal).
//
// Each data file being written holds a slot of its own, so that two decodes
// in one process never drop each other's names.
#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>

#include "core/disk.h"

namespace cod {

class RemovalOnSignal {
 public:
  // Names are those of one folder, held open by the file's writer.
  static constexpr size_t kNameBytes = 256;
  static constexpr size_t kSlots = 16;

  struct Slot;

  // One data file's names; an empty guard (all slots taken, or a name too
  // long) guards nothing, and the error paths still remove what they made.
  class Guard {
   public:
    Guard() = default;
    Guard(Guard&& other) noexcept : slot_(other.slot_) { other.slot_ = nullptr; }
    Guard& operator=(Guard&& other) noexcept;
    ~Guard() { release(); }

    // `name` in the folder, made by this process under a name no one else
    // uses: removed, whatever it leads to. Set before the file is made, so
    // that no signal falls between its creation and the note.
    void set_hidden(std::string_view name);
    void clear_hidden();
    // `name` in the folder, removed only while it leads to `ours`: set before
    // this process's file may appear there, kept until the decode is done.
    void set_target(std::string_view name, const FileIdentity& ours);
    void clear_target();

   private:
    friend class RemovalOnSignal;
    explicit Guard(Slot* slot) : slot_(slot) {}
    void release();
    Slot* slot_ = nullptr;
  };

  RemovalOnSignal();
  ~RemovalOnSignal();
  RemovalOnSignal(const RemovalOnSignal&) = delete;
  RemovalOnSignal& operator=(const RemovalOnSignal&) = delete;

  // A slot for the names in the folder open as `folder` (which must stay
  // open while the guard lives).
  Guard guard(int folder);

  // Removes every name noted. Async-signal-safe: only atomics, fstatat and
  // unlinkat.
  void remove_now() noexcept;

 private:
  Slot* slots_;
};

}  // namespace cod
