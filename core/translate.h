/*
 * Texts in eight languages. Ids below 0x10000 are texts of the user
 * interface's string tables; ids from 0x10000 are built-in texts (see
 * translate-texts.h), named by their English id.
 */
#pragma once

#include "core/translate-texts.h"

enum { TRANSLATE_LANGUAGES = 8 };

extern const char *const translate_language_codes[TRANSLATE_LANGUAGES];
extern const int translate_language_codepages[TRANSLATE_LANGUAGES];

const char *translate_text(int id);
int translate_resource_id(int resource_id);
int translate_set_language(const char *code, void *param);
int translate_language_index(void);
int translate_resources_init(void);
int translate_cmdline_options_init(void);
void translate_apply_language(void);
void translate_shutdown(void);
