/*
 * Converts between UTF-8 and code page 932 by table lookup alone. Decoding indexes the included
 * tables directly; encoding searches a sorted list that the constructor builds by inverting those
 * tables and then laying kCp932Encodes over the result. Either direction returns nothing, rather
 * than a partial text, at the first sequence it cannot convert.
 */
#include "core/platform/cp932_table.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/utf8.h"

namespace cod {
namespace {

#include "cp932_table.inc"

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
        // Row numbers are stored one higher than their index, since 0 marks a byte that starts no
        // pair: row number 1 with t = 0 reads kCp932Double[0][0], whose trail byte is
        // kCp932MinTrail.
        const uint16_t c = kCp932Double[kCp932LeadRow[lead] - 1][t];
        if (c) add(c, uint16_t(lead << 8 | (t + kCp932MinTrail)));
      }
    }
    // The sort has to be stable, as the step after it keeps the entry added first: if 0x81E0 and
    // 0x8790 both decode to one character, 0x81E0 stays.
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
        // Goes in at its sorted place, because find searches by halving and is used again in the
        // next round of this loop.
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
      // Tested before the split below, which would write 0xFFFE out as two bytes. Other values
      // split by size: 0x41 gives one byte, 0x8140 gives 0x81 and then 0x40.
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
      // Steps onto the trail byte here, so that the loop's own increment moves past the whole
      // pair.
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
