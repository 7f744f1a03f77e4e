// The user's UI language, with the catalogues compiled into the program: it
// stays one file.
#include <windows.h>

#include "core/mo_catalogue.h"
#include "core/translation.h"
#include "decoder/platform_language.h"

namespace cod::decoder {
namespace {

const MoCatalogue* g_catalogue = nullptr;

const char* translate(const char* english) {
  const char* translated = g_catalogue->find(english);
  return translated ? translated : english;
}

}  // namespace

void use_users_language(const CatalogueFolders&) {
  if (PRIMARYLANGID(GetUserDefaultUILanguage()) != LANG_JAPANESE) return;
  static const MoCatalogue japanese(japanese_catalogue());
  g_catalogue = &japanese;
  set_translator(translate);
}

}  // namespace cod::decoder
