// Code page 932 conversions through UTF-16 with the Win32 code page API.
#include <windows.h>

#include "core/cp932_look_alikes.h"
#include "core/memory/secret_memory.h"
#include "core/platform/platform.h"
#include "core/platform/win32_text.h"

namespace cod {

namespace {
constexpr UINT kCodePage932 = 932;
}  // namespace

namespace {

// The result points into the table itself, so it stays valid without being freed; null means that
// the character goes through the system's conversion.
const LookAlike* look_alike(wchar_t c) {
  for (const LookAlike& alike : kCp932LookAlikes) {
    if (alike.character == char16_t(c)) return &alike;
  }
  return nullptr;
}

// No best-fit look-alikes and no default character: a character that code
// page 932 lacks fails the conversion.
bool append_converted(std::wstring_view wide, std::vector<uint8_t>& out) {
  if (wide.empty()) return true;
  // Windows sets this flag when a character had no exact equivalent and was replaced by the
  // default one. The call still succeeds then, so the count alone would not show the loss.
  BOOL defaulted = FALSE;
  const int n = WideCharToMultiByte(kCodePage932, WC_NO_BEST_FIT_CHARS, wide.data(),
                                    int(wide.size()), nullptr, 0, nullptr, &defaulted);
  if (n <= 0 || defaulted) return false;
  // Only now does the output grow: the first call merely measured, so a refused run leaves the
  // earlier bytes as they were.
  const size_t at = out.size();
  out.resize(at + size_t(n));
  WideCharToMultiByte(kCodePage932, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()),
                      reinterpret_cast<char*>(out.data() + at), n, nullptr, &defaulted);
  return true;
}

class Win32Encoding : public TextEncoding {
 public:
  // The text may be a password: every copy made on the way is cleared, and
  // the bytes are never moved by growing (two a UTF-16 unit at most).
  std::optional<std::vector<uint8_t>> utf8_to_cp932(std::string_view text) override {
    std::optional<std::wstring> wide = utf8_to_wide(text);
    if (!wide) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(wide->size() * 2);
    // The look-alikes first, the system's conversion for the runs between.
    size_t run = 0;
    bool converted = true;
    for (size_t i = 0; converted && i <= wide->size(); ++i) {
      const LookAlike* alike = i < wide->size() ? look_alike(wchar_t((*wide)[i])) : nullptr;
      if (!alike && i < wide->size()) continue;
      converted = append_converted(std::wstring_view(*wide).substr(run, i - run), out);
      if (converted && alike)
        out.insert(out.end(), alike->bytes.begin(),
                   alike->bytes.begin() + (alike->bytes[1] ? 2 : 1));
      run = i + 1;
    }
    wipe(*wide);
    if (converted) return out;
    wipe(out);
    return std::nullopt;
  }

  std::optional<std::string> cp932_to_utf8(std::span<const uint8_t> bytes) override {
    // The Win32 call returns 0 for a zero length, which would read as a refusal below.
    if (bytes.empty()) return std::string();
    const char* in = reinterpret_cast<const char*>(bytes.data());
    const int n =
        MultiByteToWideChar(kCodePage932, MB_ERR_INVALID_CHARS, in, int(bytes.size()), nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(kCodePage932, MB_ERR_INVALID_CHARS, in, int(bytes.size()), wide.data(), n);
    return wide_to_utf8(wide);
  }
};

}  // namespace

std::unique_ptr<TextEncoding> make_platform_encoding() {
  return std::make_unique<Win32Encoding>();
}

}  // namespace cod
