// The page's way into the core: a few C functions that the worker calls. One
// decode at a time: set the password (the core's rule), open a cipher file
// from its first bytes and its size (the core's layout check and stored-name
// rules), then decipher the payload chunk by chunk in place, in file order.
// Everything passes through one buffer in the module's memory, which the
// worker fills and reads. The page words every outcome from the codes
// returned here; a refusal's detail comes worded by the core, in each of the
// page's languages, for the page to show beside its own words.
//
// The decoder is an object that cod_create makes and the worker holds and
// hands to every call: the module keeps no state of its own.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cipher_file_reader.h"
#include "core/decode_cipher_file.h"
#include "core/memory/secret_memory.h"
#include "core/mo_catalogue.h"
#include "core/payload_decipher.h"
#include "core/platform/cp932_table.h"
#include "core/stub_key.h"
#include "core/translation.h"

namespace {

// Outcomes of cod_set_password, as the core's PasswordRefusal, 0 for a key;
// kLaterWordsDropped is added when the typed text held more than one word.
enum PasswordCode { kKeyMade = 0, kNotUtf8, kNotInCodePage932, kTooShort, kTooLong };
constexpr int kLaterWordsDropped = 0x100;

// Outcomes of cod_open.
enum OpenCode { kOpened = 0, kNotCipherFile = 1, kNameRefused = 2, kNoPassword = 3 };

// The page's languages, as cod_text takes them.
enum Language { kEnglish = 0, kJapanese = 1, kLanguages };

// The core's texts in Japanese, from po/ja.po built into the module. Static
// because the core's translator is a plain function: it has nowhere else to
// find the catalogue, which never changes once read.
const char* in_japanese(const char* english) {
  static const cod::MoCatalogue catalogue(cod::japanese_catalogue());
  const char* translated = catalogue.find(english);
  return translated ? translated : english;
}

struct Decoder {
  std::vector<uint8_t> buffer;
  std::unique_ptr<cod::TextEncoding> encoding = cod::make_cp932_table_encoding();
  std::optional<cod::StubKey> key;
  std::optional<cod::CipherLayout> layout;
  std::unique_ptr<cod::PayloadDecipher> payload;
  // The data file's name, or why there is none, in each language.
  std::array<std::string, kLanguages> text;
};

int code_of(cod::PasswordRefusal refusal) {
  switch (refusal) {
    case cod::PasswordRefusal::kNotUtf8:
      return kNotUtf8;
    case cod::PasswordRefusal::kNotInCodePage932:
      return kNotInCodePage932;
    case cod::PasswordRefusal::kTooShort:
      return kTooShort;
    case cod::PasswordRefusal::kTooLong:
      return kTooLong;
  }
  return kNotUtf8;
}

// The layout check and the stored name's rules over the buffer's first
// `start_size` bytes, worded as the core's translator gives its texts.
int check_file(Decoder& d, size_t start_size, uint64_t file_size, std::string& text) {
  d.layout.reset();
  try {
    d.layout = cod::check_layout(std::span(d.buffer).first(start_size), file_size);
  } catch (const cod::FormatError& e) {
    text = e.what();
    return kNotCipherFile;
  }
  const cod::StoredName name = cod::stored_data_file_name(*d.layout, *d.key, *d.encoding);
  text = name.name ? *name.name : name.refusal;
  return name.name ? kOpened : kNameRefused;
}

}  // namespace

extern "C" {

// A decoder for the worker to hand to every other call; it lasts as long as
// the module.
EMSCRIPTEN_KEEPALIVE Decoder* cod_create() {
  return new Decoder();
}

// The shared buffer, at least `size` bytes; its address may change.
EMSCRIPTEN_KEEPALIVE uint8_t* cod_buffer(Decoder* d, size_t size) {
  std::vector<uint8_t>& buffer = d->buffer;
  if (buffer.size() < size) {
    cod::wipe(buffer);
    buffer.clear();
    buffer.shrink_to_fit();
    buffer.resize(size);
  }
  return buffer.data();
}

// The password's limits, in code page 932 bytes, for the page to tell.
EMSCRIPTEN_KEEPALIVE size_t cod_min_password_bytes() {
  return cod::kMinPasswordBytes;
}
EMSCRIPTEN_KEEPALIVE size_t cod_max_password_bytes() {
  return cod::kMaxPasswordBytes;
}

// The password, the first `size` bytes of the buffer as typed (UTF-8),
// made into the stub's key by the core's rule. The buffer is wiped.
EMSCRIPTEN_KEEPALIVE int cod_set_password(Decoder* d, size_t size) {
  const std::string_view typed(reinterpret_cast<const char*>(d->buffer.data()), size);
  cod::StubKeyResult result = cod::make_stub_key(typed, *d->encoding);
  cod::wipe(d->buffer);
  d->key = std::move(result.key);
  const int dropped = result.later_words_dropped ? kLaterWordsDropped : 0;
  if (result.refusal) return code_of(*result.refusal) | dropped;
  return kKeyMade | dropped;
}

// How many of a file's first bytes cod_open wants: every field it reads.
EMSCRIPTEN_KEEPALIVE size_t cod_layout_window() {
  return cod::kLayoutWindow;
}

// A cipher file of `file_size` bytes whose first
// min(file_size, cod_layout_window()) bytes are in the buffer: checks the
// layout and names the data file. A refusal is worded in each language, so
// that the page can switch languages while it shows it; the module runs one
// call at a time, so the translator can be set around each wording.
EMSCRIPTEN_KEEPALIVE int cod_open(Decoder* d, size_t start_size, double file_size) {
  d->payload.reset();
  for (std::string& text : d->text) text.clear();
  if (!d->key) return kNoPassword;
  cod::set_translator(nullptr);
  const int code = check_file(*d, start_size, uint64_t(file_size), d->text[kEnglish]);
  if (code == kOpened) {
    d->text[kJapanese] = d->text[kEnglish];
    d->payload = std::make_unique<cod::PayloadDecipher>(d->key->bytes(), 1);
    return kOpened;
  }
  cod::set_translator(in_japanese);
  check_file(*d, start_size, uint64_t(file_size), d->text[kJapanese]);
  cod::set_translator(nullptr);
  d->layout.reset();
  return code;
}

// The name (UTF-8) or the refusal's detail of the last cod_open, in
// `language` (0 English, 1 Japanese).
EMSCRIPTEN_KEEPALIVE const char* cod_text(Decoder* d, int language) {
  return d->text[language == kJapanese ? kJapanese : kEnglish].c_str();
}
EMSCRIPTEN_KEEPALIVE size_t cod_text_size(Decoder* d, int language) {
  return d->text[language == kJapanese ? kJapanese : kEnglish].size();
}
// Where the payload starts in the file opened.
EMSCRIPTEN_KEEPALIVE double cod_payload_offset(Decoder* d) {
  return d->layout ? double(d->layout->payload_offset) : 0;
}

// Deciphers the buffer's first `size` bytes in place: the next payload bytes.
EMSCRIPTEN_KEEPALIVE int cod_decipher(Decoder* d, size_t size) {
  if (!d->payload) return 1;
  d->payload->next(std::span(d->buffer).first(size));
  return 0;
}

// Ends the file's decode (the key stays for the next file).
EMSCRIPTEN_KEEPALIVE void cod_close(Decoder* d) {
  d->payload.reset();
  d->layout.reset();
  cod::wipe(d->buffer);
}

// Forgets the key.
EMSCRIPTEN_KEEPALIVE void cod_forget_password(Decoder* d) {
  cod_close(d);
  d->key.reset();
}

}  // extern "C"
