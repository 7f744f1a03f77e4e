/*
 * Converts a piped filter into NUL-ended fields: "a|b" becomes a, NUL, b, NUL, NUL.
 */
#include "frontend/logic/main_window_layout.h"

namespace kvnopen {

std::u16string DialogFilter(std::u16string_view piped) {
  std::u16string filter(piped);
  for (char16_t& c : filter) {
    if (c == u'|') c = u'\0';
  }
  filter.push_back(u'\0');
  filter.push_back(u'\0');
  return filter;
}

}  // namespace kvnopen
