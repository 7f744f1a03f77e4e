// The page's way into the core: a few C functions that the worker calls. One
// decode at a time: set the password (the core's rule), open a cipher file
// from its first bytes and its size (the core's layout check and stored-name
// rules), then decipher the payload chunk by chunk in place, in file order.
// Everything passes through one buffer in the module's memory, which the
// worker fills and reads. The page words every outcome from the codes
// returned here; the English detail is for the page to show beside its own
// words.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cipher_file_reader.h"
#include "core/decode_cipher_file.h"
#include "core/memory/secret_memory.h"
#include "core/payload_decipher.h"
#include "core/platform/cp932_table.h"
#include "core/stub_key.h"

namespace {

// Outcomes of cod_set_password, as the core's PasswordRefusal, 0 for a key;
// kLaterWordsDropped is added when the typed text held more than one word.
enum PasswordCode { kKeyMade = 0, kNotUtf8, kNotInCodePage932, kTooShort, kTooLong };
constexpr int kLaterWordsDropped = 0x100;

// Outcomes of cod_open.
enum OpenCode { kOpened = 0, kNotCipherFile = 1, kNameRefused = 2, kNoPassword = 3 };

struct State {
  std::vector<uint8_t> buffer;
  std::unique_ptr<cod::TextEncoding> encoding = cod::make_cp932_table_encoding();
  std::optional<cod::StubKey> key;
  std::optional<cod::CipherLayout> layout;
  std::unique_ptr<cod::PayloadDecipher> payload;
  std::string text;  // the data file's name, or why there is none
};

State& state() {
  static State s;
  return s;
}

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

}  // namespace

extern "C" {

// The shared buffer, at least `size` bytes; its address may change.
EMSCRIPTEN_KEEPALIVE uint8_t* cod_buffer(size_t size) {
  std::vector<uint8_t>& buffer = state().buffer;
  if (buffer.size() < size) {
    cod::wipe(buffer);
    buffer.clear();
    buffer.shrink_to_fit();
    buffer.resize(size);
  }
  return buffer.data();
}

// The password, the first `size` bytes of the buffer as typed (UTF-8),
// made into the stub's key by the core's rule. The buffer is wiped.
EMSCRIPTEN_KEEPALIVE int cod_set_password(size_t size) {
  State& s = state();
  const std::string_view typed(reinterpret_cast<const char*>(s.buffer.data()), size);
  cod::StubKeyResult result = cod::make_stub_key(typed, *s.encoding);
  cod::wipe(s.buffer);
  s.key = std::move(result.key);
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
// layout and names the data file.
EMSCRIPTEN_KEEPALIVE int cod_open(size_t start_size, double file_size) {
  State& s = state();
  s.payload.reset();
  s.layout.reset();
  s.text.clear();
  if (!s.key) return kNoPassword;
  try {
    s.layout = cod::check_layout(std::span(s.buffer).first(start_size), uint64_t(file_size));
  } catch (const cod::FormatError& e) {
    s.text = e.what();
    return kNotCipherFile;
  }
  const cod::StoredName name = cod::stored_data_file_name(*s.layout, *s.key, *s.encoding);
  if (!name.name) {
    s.text = name.refusal;
    return kNameRefused;
  }
  s.text = *name.name;
  s.payload = std::make_unique<cod::PayloadDecipher>(s.key->bytes(), 1);
  return kOpened;
}

// The name (UTF-8) or the refusal's detail of the last cod_open.
EMSCRIPTEN_KEEPALIVE const char* cod_text() {
  return state().text.c_str();
}
EMSCRIPTEN_KEEPALIVE size_t cod_text_size() {
  return state().text.size();
}
// Where the payload starts in the file opened.
EMSCRIPTEN_KEEPALIVE double cod_payload_offset() {
  return state().layout ? double(state().layout->payload_offset) : 0;
}

// Deciphers the buffer's first `size` bytes in place: the next payload bytes.
EMSCRIPTEN_KEEPALIVE int cod_decipher(size_t size) {
  State& s = state();
  if (!s.payload) return 1;
  s.payload->next(std::span(s.buffer).first(size));
  return 0;
}

// Ends the file's decode (the key stays for the next file).
EMSCRIPTEN_KEEPALIVE void cod_close() {
  State& s = state();
  s.payload.reset();
  s.layout.reset();
  cod::wipe(s.buffer);
}

// Forgets the key.
EMSCRIPTEN_KEEPALIVE void cod_forget_password() {
  cod_close();
  state().key.reset();
}

}  // extern "C"
