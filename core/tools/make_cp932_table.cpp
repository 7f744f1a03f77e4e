// Writes the code page 932 table that every build but Windows converts with
// (Linux on any processor, the WebAssembly page): every one- and two-byte
// sequence that this machine's iconv (core/tools/iconv_encoding.h) decodes,
// and the characters whose bytes are not the first sequence that decodes to
// them. The table is never written by hand: the build runs this tool on the
// build machine, and cp932_table_test checks the table against the same
// iconv. It fails, writing nothing, when that iconv has no CP932 or gives
// less than the code page holds.
//
// Usage: make_cp932_table OUT.inc
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/tools/iconv_encoding.h"
#include "core/utf8.h"

namespace {

// The one character that `text` holds, or nullopt.
std::optional<char32_t> only_character(const std::string& text) {
  size_t at = 0;
  const std::optional<char32_t> c = text.empty() ? std::nullopt : cod::next_utf8(text, at);
  if (!c || at != text.size()) return std::nullopt;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_cp932_table OUT.inc\n");
    return 2;
  }
  const auto encoding = cod::make_iconv_encoding();
  if (!encoding) {
    std::fprintf(stderr,
                 "make_cp932_table: this machine's iconv has no CP932 (are its gconv modules "
                 "installed?)\n");
    return 1;
  }
  constexpr uint32_t kNone = 0xFFFFFFFF;
  // What each single byte decodes to, and each two-byte sequence whose first
  // byte does not decode alone.
  std::vector<uint32_t> single(256, kNone);
  std::map<int, std::vector<uint32_t>> leads;  // lead byte -> trail 0x00..0xFF
  std::map<char32_t, uint16_t> first_bytes;    // in byte order: the first wins
  for (int b = 0; b < 256; ++b) {
    const uint8_t bytes[] = {uint8_t(b)};
    if (const auto text = encoding->cp932_to_utf8(bytes)) {
      const auto c = only_character(*text);
      if (!c) return std::fprintf(stderr, "byte %02X gives no single character\n", b), 1;
      single[b] = *c;
      first_bytes.emplace(*c, uint16_t(b));
    }
  }
  for (int lead = 0; lead < 256; ++lead) {
    if (single[lead] != kNone) continue;
    std::vector<uint32_t> trails(256, kNone);
    bool any = false;
    for (int trail = 0; trail < 256; ++trail) {
      const uint8_t bytes[] = {uint8_t(lead), uint8_t(trail)};
      const auto text = encoding->cp932_to_utf8(bytes);
      if (!text) continue;
      const auto c = only_character(*text);
      if (!c) {
        return std::fprintf(stderr, "bytes %02X %02X give no single character\n", lead, trail), 1;
      }
      trails[trail] = *c;
      any = true;
      first_bytes.emplace(*c, uint16_t(lead << 8 | trail));
    }
    if (any) leads.emplace(lead, std::move(trails));
  }
  int min_trail = 256, max_trail = -1;
  for (const auto& [lead, trails] : leads) {
    for (int t = 0; t < 256; ++t) {
      if (trails[t] == kNone) continue;
      if (t < min_trail) min_trail = t;
      if (t > max_trail) max_trail = t;
    }
  }
  // The characters the layer encodes otherwise than as the first sequence
  // that decodes to them (look-alikes among them), as no bytes at all (glibc
  // drops the tag characters) or not at all.
  std::vector<std::pair<char32_t, uint16_t>> encodes;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    const auto bytes = encoding->utf8_to_cp932(cod::utf8_of(c));
    uint16_t value = 0xFFFF;  // not encoded
    if (bytes) {
      if (bytes->empty()) {
        value = 0xFFFE;
      } else if (bytes->size() == 1) {
        value = (*bytes)[0];
      } else if (bytes->size() == 2 && (*bytes)[0] != 0) {
        value = uint16_t((*bytes)[0] << 8 | (*bytes)[1]);
      } else {
        return std::fprintf(stderr, "U+%04X encodes to %zu bytes\n", unsigned(c), bytes->size()), 1;
      }
    }
    const auto first = first_bytes.find(c);
    const uint16_t inverse = first == first_bytes.end() ? 0xFFFF : first->second;
    if (value != inverse) encodes.emplace_back(c, value);
  }
  for (const auto& [c, bytes] : first_bytes) {
    if (c >= 0x10000) return std::fprintf(stderr, "U+%X decoded beyond the BMP\n", unsigned(c)), 1;
  }
  // Code page 932 has the 94 x 94 rows of JIS X 0208 and more, and the
  // half-width katakana: an iconv that gives far less is not CP932.
  if (first_bytes.size() < 7000 || leads.size() < 40 || single[0xB1] == kNone) {
    std::fprintf(stderr,
                 "make_cp932_table: this machine's iconv CP932 gives only %zu characters from "
                 "%zu lead bytes: not code page 932\n",
                 first_bytes.size(), leads.size());
    return 1;
  }

  std::ofstream out(argv[1], std::ios::binary);
  out << "// Generated at build time by core/tools/make_cp932_table from the build\n"
         "// machine's iconv CP932. Do not edit.\n";
  char buf[32];
  out << "constexpr uint16_t kCp932Single[256] = {";
  for (int b = 0; b < 256; ++b) {
    std::snprintf(buf, sizeof buf, "%s0x%04X,", b % 12 ? "" : "\n", unsigned(single[b] & 0xFFFF));
    out << buf;
  }
  out << "\n};\n// 1 where the byte decodes alone (0xFFFF above may be a character too).\n"
         "constexpr uint8_t kCp932SingleValid[256] = {";
  for (int b = 0; b < 256; ++b) out << (b % 32 ? "" : "\n") << (single[b] != kNone ? "1," : "0,");
  out << "\n};\n";
  out << "constexpr int kCp932MinTrail = " << min_trail << ", kCp932MaxTrail = " << max_trail
      << ";\n";
  out << "constexpr int kCp932Trails = kCp932MaxTrail - kCp932MinTrail + 1;\n";
  out << "// Row number + 1 of each lead byte in kCp932Double, 0 for none.\n"
         "constexpr uint8_t kCp932LeadRow[256] = {";
  int row = 0;
  for (int b = 0; b < 256; ++b) out << (b % 32 ? "" : "\n") << (leads.count(b) ? ++row : 0) << ",";
  out << "\n};\n";
  out << "// The character of each two-byte sequence, 0 where it decodes to nothing.\n"
         "constexpr uint16_t kCp932Double["
      << leads.size() << "][kCp932Trails] = {\n";
  for (const auto& [lead, trails] : leads) {
    out << "{";
    for (int t = min_trail; t <= max_trail; ++t) {
      std::snprintf(buf, sizeof buf, "%s0x%04X,", (t - min_trail) % 12 ? "" : "\n",
                    trails[t] == kNone ? 0u : unsigned(trails[t]));
      out << buf;
    }
    out << "},\n";
  }
  out << "};\n";
  out << "// Characters encoded otherwise than by the first sequence decoding to them;\n"
         "// 0xFFFE: encoded as no bytes; 0xFFFF: not encoded at all.\n"
         "struct Cp932Encode { uint32_t character; uint16_t bytes; };\n"
         "constexpr Cp932Encode kCp932Encodes[] = {";
  int n = 0;
  for (const auto& [c, bytes] : encodes) {
    std::snprintf(buf, sizeof buf, "%s{0x%04X,0x%04X},", n++ % 6 ? "" : "\n", unsigned(c),
                  unsigned(bytes));
    out << buf;
  }
  out << "\n};\n";
  if (!out) return std::fprintf(stderr, "cannot write %s\n", argv[1]), 1;
  return 0;
}
