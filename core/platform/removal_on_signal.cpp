/*
 * Keeps a fixed table of the files being written, so that a signal handler can unlink them without
 * allocating or locking. A writer claims a slot through guard() and publishes names in it through
 * the Guard. remove_now() walks the claimed slots and unlinks what their raised flags vouch for,
 * relative to each slot's folder descriptor.
 */
#include "core/platform/removal_on_signal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace cod {

// Fixed storage, read by a handler that may interrupt the writer anywhere: a
// name is written before its flag is raised and only rewritten after the
// flag is lowered.
struct RemovalOnSignal::Slot {
  std::atomic<bool> taken{false};
  std::atomic<int> folder{-1};
  std::atomic<bool> hidden_set{false};
  char hidden[kNameBytes] = {};
  std::atomic<bool> target_set{false};
  char target[kNameBytes] = {};
  // Plain fields, covered by target_set just as the name is.
  uint64_t volume = 0, file = 0;  // of the target's file
};

namespace {

bool copy_name(char (&into)[RemovalOnSignal::kNameBytes], std::string_view name) {
  // The longest name that fits is kNameBytes - 1 bytes, leaving one for the terminator. A refused
  // name leaves its flag lowered, so the handler skips it.
  if (name.empty() || name.size() >= sizeof into || name.find('/') != name.npos) return false;
  std::memcpy(into, name.data(), name.size());
  into[name.size()] = '\0';
  return true;
}

}  // namespace

RemovalOnSignal::RemovalOnSignal() : slots_(new Slot[kSlots]) {}

RemovalOnSignal::~RemovalOnSignal() {
  delete[] slots_;
}

RemovalOnSignal::Guard RemovalOnSignal::guard(int folder) {
  for (size_t i = 0; i < kSlots; ++i) {
    Slot& slot = slots_[i];
    bool free = false;
    if (slot.taken.compare_exchange_strong(free, true)) {
      // Borrowed: the descriptor must stay open until the slot is released, as PosixNewFile does
      // by emptying its guard before closing the folder.
      slot.folder = folder;
      return Guard(&slot);
    }
  }
  // With every slot taken, the Guard is empty and its setters do nothing.
  return Guard();
}

void RemovalOnSignal::remove_now() noexcept {
  for (size_t i = 0; i < kSlots; ++i) {
    Slot& slot = slots_[i];
    if (!slot.taken) continue;
    const int folder = slot.folder;
    if (slot.hidden_set) ::unlinkat(folder, slot.hidden, 0);
    struct stat st;
    // Before the rename, the target's name may still lead to an older file; comparing device and
    // inode spares it.
    if (slot.target_set && ::fstatat(folder, slot.target, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        uint64_t(st.st_dev) == slot.volume && uint64_t(st.st_ino) == slot.file) {
      ::unlinkat(folder, slot.target, 0);
    }
  }
}

RemovalOnSignal::Guard& RemovalOnSignal::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    release();
    slot_ = other.slot_;
    other.slot_ = nullptr;
  }
  return *this;
}

void RemovalOnSignal::Guard::set_hidden(std::string_view name) {
  if (!slot_) return;
  slot_->hidden_set = false;
  if (copy_name(slot_->hidden, name)) slot_->hidden_set = true;
}

void RemovalOnSignal::Guard::clear_hidden() {
  if (slot_) slot_->hidden_set = false;
}

void RemovalOnSignal::Guard::set_target(std::string_view name, const FileIdentity& ours) {
  if (!slot_) return;
  slot_->target_set = false;
  slot_->volume = ours.volume;
  slot_->file = ours.file;
  if (copy_name(slot_->target, name)) slot_->target_set = true;
}

void RemovalOnSignal::Guard::clear_target() {
  if (slot_) slot_->target_set = false;
}

void RemovalOnSignal::Guard::release() {
  if (!slot_) return;
  // Both flags go down before the slot is given up, so its next owner inherits no names.
  slot_->hidden_set = false;
  slot_->target_set = false;
  slot_->taken = false;
  slot_ = nullptr;
}

}  // namespace cod
