#pragma once
// The window's texts in the user's language, through gettext (text domain
// "vantomel"). Log lines, the settings file and the command line stay as
// they are: only LC_MESSAGES is taken from the environment, so numbers and
// everything else keep the C locale's forms.

#include <string>
#include <string_view>

namespace vantomel {

// Marks a text for the catalogs where it is defined, translated where shown.
#define N_(text) text

// Once, at start-up: LC_MESSAGES from LANGUAGE, LC_ALL, LC_MESSAGES and
// LANG, as gettext reads them, and the catalogs found from the program's
// own place (../share/locale once installed, locale/ beside it in the
// build tree), or from `catalogs` when given.
void chooseLanguage(const std::string& catalogs = {});

// The text in the chosen language; itself where no catalog has it.
const char* tr(const char* text);

// A translated format with its one %s or %d filled in, and %% as %.
std::string trFormat(const char* format, std::string_view value);
std::string trFormat(const char* format, long long value);
// With two %s, filled in order, or as "%1$s" and "%2$s" say.
std::string trFormat(const char* format, std::string_view first, std::string_view second);

// Whether the chosen language is written right to left (its catalog says
// so, as GTK's do: "default:RTL" for "default:LTR").
bool rightToLeft();

}  // namespace vantomel
