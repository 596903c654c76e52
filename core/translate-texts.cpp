/*
 * The stored built-in texts: one row per text group, one column per language,
 * each text in its language's code page. An untranslated text is stored
 * empty, so the English text is shown in its place.
 */
#include "core/translate-texts.h"

#include "core/translate.h"

struct StoredTexts {
    const char *text[TRANSLATE_LANGUAGES];
};

// Columns: en, de, fr, hu, it, nl, pl, sv. The translations arrive with the
// user interface's string tables.
static const StoredTexts stored_texts[] = {
#define NUBO_TEXT(id, english) {{english, "", "", "", "", "", "", ""}},
#include "core/translate-texts.inc"
#undef NUBO_TEXT
};

static_assert(sizeof(stored_texts) / sizeof(stored_texts[0]) == TEXT_GROUP_COUNT,
              "one stored row per text group");

const char *translate_builtin_stored_text(int group, int language)
{
    if (group < 0 || group >= TEXT_GROUP_COUNT || language < 0 || language >= TRANSLATE_LANGUAGES) {
        return nullptr;
    }
    const char *text = stored_texts[group].text[language];
    return text ? text : "";
}
