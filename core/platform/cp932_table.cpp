#include "core/platform/cp932_table.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace cod {
namespace {

#include "cp932_table.inc"

// The next character of `text` from `at`, which it moves on; nullopt when
// the bytes there are not UTF-8 (overlong forms and surrogates included).
std::optional<char32_t> next_utf8(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return uint8_t(text[i]); };
  const uint8_t lead = byte(at);
  size_t length;
  char32_t c, min;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - at < length) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    c = c << 6 | (byte(at + i) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return std::nullopt;
  at += length;
  return c;
}

void append_utf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | c >> 6);
    s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xE0 | c >> 12);
    s += char(0x80 | (c >> 6 & 0x3F));
    s += char(0x80 | (c & 0x3F));
  }
}

class Cp932TableEncoding : public TextEncoding {
 public:
  Cp932TableEncoding() {
    // Each character's bytes: the first sequence in byte order that decodes
    // to it, unless the table names others.
    for (int b = 0; b < 256; ++b) {
      if (kCp932SingleValid[b]) add(kCp932Single[b], uint16_t(b));
    }
    for (int lead = 0; lead < 256; ++lead) {
      if (!kCp932LeadRow[lead]) continue;
      for (int t = 0; t < kCp932Trails; ++t) {
        const uint16_t c = kCp932Double[kCp932LeadRow[lead] - 1][t];
        if (c) add(c, uint16_t(lead << 8 | (t + kCp932MinTrail)));
      }
    }
    std::stable_sort(encode_.begin(), encode_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The first entry of each character is the first in byte order.
    encode_.erase(std::unique(encode_.begin(), encode_.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  encode_.end());
    for (const Cp932Encode& e : kCp932Encodes) {
      const auto it = find(e.character);
      if (it != encode_.end()) {
        it->second = e.bytes;
      } else {
        encode_.insert(
            std::lower_bound(encode_.begin(), encode_.end(),
                             std::pair<char32_t, uint16_t>(e.character, 0),
                             [](const auto& a, const auto& b) { return a.first < b.first; }),
            {e.character, e.bytes});
      }
    }
  }

  std::optional<std::vector<uint8_t>> utf8_to_cp932(std::string_view text) override {
    std::vector<uint8_t> out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
      const std::optional<char32_t> c = next_utf8(text, at);
      if (!c) return std::nullopt;
      const auto it = find(*c);
      if (it == encode_.end() || it->second == 0xFFFF) return std::nullopt;
      const uint16_t bytes = it->second;
      if (bytes == 0xFFFE) continue;
      if (bytes > 0xFF) out.push_back(uint8_t(bytes >> 8));
      out.push_back(uint8_t(bytes));
    }
    return out;
  }

  std::optional<std::string> cp932_to_utf8(std::span<const uint8_t> bytes) override {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (size_t at = 0; at < bytes.size(); ++at) {
      const uint8_t b = bytes[at];
      if (kCp932SingleValid[b]) {
        append_utf8(out, kCp932Single[b]);
        continue;
      }
      if (!kCp932LeadRow[b] || at + 1 == bytes.size()) return std::nullopt;
      const int trail = bytes[++at];
      if (trail < kCp932MinTrail || trail > kCp932MaxTrail) return std::nullopt;
      const uint16_t c = kCp932Double[kCp932LeadRow[b] - 1][trail - kCp932MinTrail];
      if (!c) return std::nullopt;
      append_utf8(out, c);
    }
    return out;
  }

 private:
  void add(char32_t c, uint16_t bytes) { encode_.emplace_back(c, bytes); }
  std::vector<std::pair<char32_t, uint16_t>>::iterator find(char32_t c) {
    const auto it = std::lower_bound(encode_.begin(), encode_.end(), c,
                                     [](const auto& a, char32_t c) { return a.first < c; });
    return it != encode_.end() && it->first == c ? it : encode_.end();
  }

  // (character, bytes) sorted by character; bytes 0xFFFE: no bytes, 0xFFFF:
  // not encoded.
  std::vector<std::pair<char32_t, uint16_t>> encode_;
};

}  // namespace

std::unique_ptr<TextEncoding> make_cp932_table_encoding() {
  return std::make_unique<Cp932TableEncoding>();
}

}  // namespace cod
