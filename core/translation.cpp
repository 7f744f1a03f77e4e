/*
 * Keeps one process-wide translator pointer, which tr() reads afresh on each call; fill() works
 * separately, on whatever pattern it is given.
 */
#include "core/translation.h"

#include <atomic>

namespace cod {
namespace {

// The program's, set once (translation.h says why it is process-wide).
std::atomic<Translator> g_translator{nullptr};

}  // namespace

void set_translator(Translator translator) {
  g_translator.store(translator, std::memory_order_release);
}

const char* tr(const char* english) {
  // Acquire pairs with the setter's release: what was written before setting is visible here.
  const Translator translator = g_translator.load(std::memory_order_acquire);
  return translator ? translator(english) : english;
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> inserts) {
  std::string filled;
  filled.reserve(pattern.size());
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    const size_t number = size_t(next - '0');
    // With two inserts "%3" stays as it is; "%12" is insert 1, then "2".
    if (pattern[i] == '%' && next >= '1' && next <= '9' && number <= inserts.size()) {
      // Inserted text is not scanned again, so a "%1" inside it survives.
      filled += inserts.begin()[number - 1];
      ++i;
    } else {
      filled += pattern[i];
    }
  }
  return filled;
}

}  // namespace cod
