// The user's language for the texts the core words (the outcome's detail,
// DiskError) and for those of the programs over it. The core words each text
// through tr(), which gives it in English until the program that shows the
// texts sets a translator; xgettext collects every tr("...") of the core and
// of coddecode into the catalogue's template, po/coddecode.pot.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace cod {

// The text in the user's language for an English one; it returns `english`
// itself for a text it does not know. What it returns must stay valid for
// the rest of the run.
using Translator = const char* (*)(const char* english);

// Set as the program starts, before any decode (and its threads); a program
// that runs one call at a time on one thread (the page's module, whose user
// may switch languages) may set it around each call instead.
// Global on purpose: the user's language is the process's, as the locale is,
// and the core words texts on every thread and layer; none set gives English.
void set_translator(Translator translator);

// `english` in the user's language.
const char* tr(const char* english);

// Marks a text for the catalogue where it is translated later, by tr().
constexpr const char* tr_noop(const char* english) {
  return english;
}

// `pattern` with %1 to %9 replaced by the inserts of those numbers, so that a
// translation may put them in another order (Qt's form, which msgfmt
// checks). Any other % stays as it is.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> inserts);

}  // namespace cod
