#pragma once
// The window's language as gettext reads it from the environment, chosen
// anew for one scope, with the catalogs built beside the program.

#include <libintl.h>

#include <clocale>
#include <cstdlib>

#include "core/translation.h"
#include "support/temp_dir.h"
#include "window/toolkit/frame.h"

extern "C" int _nl_msg_cat_cntr;

namespace vantomel::testing {

// The language as gettext reads it from the environment, taken again.
class Language {
  public:
    Language(const char* language, const char* lang)
        : language_("LANGUAGE", language),
          lang_("LANG", lang),
          all_("LC_ALL", ""),
          messages_("LC_MESSAGES", "") {
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        chooseLanguage(LOCALE_DIR);
        ++_nl_msg_cat_cntr;  // gettext's own way to drop what it cached
        ui::setRightToLeft(rightToLeft());
    }
    ~Language() {
        std::setlocale(LC_MESSAGES, "C");
        ++_nl_msg_cat_cntr;
        ui::setRightToLeft(false);
    }

  private:
    ScopedEnv language_, lang_, all_, messages_;
};

}  // namespace vantomel::testing
