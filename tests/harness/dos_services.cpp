#include "tests/harness/dos_services.h"

#include <algorithm>
#include <cstring>

#include "format/cp932.h"

namespace cod::harness {

std::string DosServices::disk_name(std::string_view name) {
  // Only the current directory of C: exists.
  if (name.size() >= 3 && (name[0] == 'C' || name[0] == 'c') && name[1] == ':' && name[2] == '\\') {
    name.remove_prefix(3);
  }
  // 8.3: the first dot ends the base name; trailing blanks of it do not count.
  std::string base(name), extension;
  if (const size_t dot = base.find('.'); dot != std::string::npos) {
    extension = base.substr(dot);
    base.resize(dot);
  }
  while (!base.empty() && base.back() == ' ') base.pop_back();
  // The extension still has its dot, hence 4 and the search from index 1: ".KVN" passes, ".B.C"
  // does not.
  if (base.empty() || base.size() > 8 || extension.size() > 4 ||
      extension.find('.', 1) != std::string::npos) {
    return {};
  }
  std::string result = base + extension;
  for (size_t i = 0; i < result.size(); ++i) {
    const auto u = uint8_t(result[i]);
    // The byte after a lead byte belongs to the character: it is neither
    // upper-cased nor checked.
    if (is_lead_byte(u) && i + 1 < result.size()) {
      ++i;
      continue;
    }
    // A blank here is inside the name or in the extension: "AB .TXT" has already become "AB.TXT",
    // while "A B.TXT" is refused.
    if (u < 0x20 || std::strchr("\"*+,/:;<=>?[\\]| ", result[i]) != nullptr) return {};
    if (u >= 'a' && u <= 'z') result[i] = char(u - 'a' + 'A');
  }
  return result;
}

DosServices::OpenFile* DosServices::find(uint16_t handle) {
  const auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

uint16_t DosServices::add(OpenFile file) {
  // The lowest free number is taken, so a closed handle is reused.
  uint16_t handle = 5;  // 0 to 4 are the standard devices
  while (handles_.count(handle)) ++handle;
  handles_[handle] = std::move(file);
  return handle;
}

DosResult DosServices::create(std::string_view name) {
  const std::string key = disk_name(name);
  if (++creates_ == faults_.fail_create || key.empty()) return {false, kPathNotFound};
  if (disk_.read_only.count(key)) return {false, kAccessDenied};
  disk_.files[key].clear();
  return {true, add({key, 0, true})};
}

DosResult DosServices::open(std::string_view name, uint8_t access_mode) {
  // Recorded before the checks, so refused opens are listed too.
  open_modes_.push_back(access_mode);
  const std::string key = disk_name(name);
  if (++opens_ == faults_.fail_open) return {false, kAccessDenied};
  if (key.empty() || !disk_.files.count(key)) return {false, kFileNotFound};
  if (access_mode > 2) return {false, kInvalidFunction};
  const bool writable = access_mode != 0;
  if (writable && disk_.read_only.count(key)) return {false, kAccessDenied};
  return {true, add({key, 0, writable})};
}

DosResult DosServices::close(uint16_t handle) {
  if (!handles_.erase(handle)) return {false, kInvalidHandle};
  return {true, 0};
}

DosResult DosServices::read(uint16_t handle, uint16_t count, uint8_t* into) {
  OpenFile* file = find(handle);
  if (!file) return {false, kInvalidHandle};
  if (++reads_ == faults_.fail_read) return {false, kAccessDenied};
  const Bytes& bytes = disk_.files[file->name];
  // A seek may have left the position past the end; clamping it gives a read of 0 bytes instead of
  // a wrapped subtraction.
  const size_t start = std::min<size_t>(file->position, bytes.size());
  const size_t got = std::min<size_t>(count, bytes.size() - start);
  std::memcpy(into, bytes.data() + start, got);
  file->position += uint32_t(got);
  return {true, uint32_t(got)};
}

DosResult DosServices::write(uint16_t handle, const uint8_t* from, uint16_t count) {
  OpenFile* file = find(handle);
  if (!file || !file->writable) return {false, kAccessDenied};
  // Counted once for both write faults; writes of zero bytes count as well.
  ++writes_;
  if (writes_ == faults_.fail_write) return {false, kAccessDenied};
  Bytes& bytes = disk_.files[file->name];
  if (count == 0) {  // a write of nothing truncates at the position
    bytes.resize(file->position);
    return {true, 0};
  }
  size_t put = count;
  if (writes_ == faults_.short_write) put = count - 1;
  // Room is shared by all files and overwriting uses it up too: with 100 free and 90 written, a
  // request for 20 puts 10.
  if (faults_.free_space)
    put = std::min(put, *faults_.free_space - std::min(*faults_.free_space, written_));
  // Writing past the end fills the gap with zeros.
  if (bytes.size() < file->position + put) bytes.resize(file->position + put);
  std::memcpy(bytes.data() + file->position, from, put);
  file->position += uint32_t(put);
  written_ += put;
  // A short write still succeeds, so the caller must compare the count.
  return {true, uint32_t(put)};
}

DosResult DosServices::seek(uint16_t handle, uint8_t origin, int32_t offset) {
  OpenFile* file = find(handle);
  if (!file) return {false, kInvalidHandle};
  if (++seeks_ == faults_.fail_seek) return {false, kInvalidFunction};
  int64_t base = 0;
  if (origin == 1) base = file->position;
  if (origin == 2) base = int64_t(disk_.files[file->name].size());
  if (origin > 2) return {false, kInvalidFunction};
  // Computed in 64 bits so that a negative target is caught: from the end of 100 bytes, -2 gives
  // 98 and -101 is refused, leaving the position unchanged.
  const int64_t target = base + offset;
  if (target < 0) return {false, kInvalidFunction};
  file->position = uint32_t(target);
  return {true, file->position};
}

}  // namespace cod::harness
