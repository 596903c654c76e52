/*
 * Ids of the built-in texts. Group g has the ids 0x10001 + 8g + language
 * index; a text is always named by its English id. The texts and their order
 * are kept in translate-texts.inc: a new text takes the next group at the end.
 */
#pragma once

constexpr int TEXT_BUILTIN_BASE = 0x10001;
constexpr int text_group_id(int group) { return TEXT_BUILTIN_BASE + 8 * group; }

enum TextGroup : int {
#define NUBO_TEXT(id, english) id##_GROUP,
#include "core/translate-texts.inc"
#undef NUBO_TEXT
    TEXT_GROUP_COUNT
};

enum TextId : int {
    TEXT_NONE = 0,
#define NUBO_TEXT(id, english) id = text_group_id(id##_GROUP),
#include "core/translate-texts.inc"
#undef NUBO_TEXT
};

// The stored text of a group in a language (empty when untranslated); for tests
// and the conversion at start-up.
const char *translate_builtin_stored_text(int group, int language);
