#include "core/mo_catalogue.h"

#include <optional>

namespace cod {
namespace {

constexpr uint32_t kMagic = 0x950412de;

uint32_t word_at(std::span<const uint8_t> mo, size_t offset) {
  return uint32_t(mo[offset]) | uint32_t(mo[offset + 1]) << 8 | uint32_t(mo[offset + 2]) << 16 |
         uint32_t(mo[offset + 3]) << 24;
}

// String `index` of the table at `table`: its text without the NUL that
// ends it, or nullopt when the entry points outside the catalogue.
std::optional<std::string_view> entry(std::span<const uint8_t> mo, uint32_t table, uint32_t index) {
  const uint64_t at = uint64_t(table) + uint64_t(index) * 8;
  if (at + 8 > mo.size()) return std::nullopt;
  const uint64_t length = word_at(mo, size_t(at)), offset = word_at(mo, size_t(at) + 4);
  if (offset + length >= mo.size() || mo[size_t(offset + length)] != 0) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(mo.data() + offset), size_t(length));
}

}  // namespace

MoCatalogue::MoCatalogue(std::span<const uint8_t> mo) {
  if (mo.size() < 20 || word_at(mo, 0) != kMagic || word_at(mo, 4) >> 16 != 0) return;
  const uint32_t count = word_at(mo, 8), originals = word_at(mo, 12),
                 translations = word_at(mo, 16);
  for (uint32_t i = 0; i < count; ++i) {
    const auto english = entry(mo, originals, i), translated = entry(mo, translations, i);
    if (!english || !translated) {
      texts_.clear();
      return;
    }
    // The header (the empty text), and texts with a context or plural forms,
    // which coddecode does not use.
    if (english->empty() ||
        english->find_first_of(std::string_view("\0\4", 2)) != std::string_view::npos) {
      continue;
    }
    texts_.emplace(*english, translated->data());
  }
}

const char* MoCatalogue::find(std::string_view english) const {
  const auto found = texts_.find(english);
  return found == texts_.end() ? nullptr : found->second;
}

}  // namespace cod
