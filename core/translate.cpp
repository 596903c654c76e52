/*
 * Texts in eight languages and the "Language" setting.
 *
 * Built-in texts are stored in their language's code page and converted to
 * the host's character set once at start-up; lookups then only index the
 * converted table. Before that conversion (option help may be asked for
 * early) the stored English text is used directly.
 */
#include "core/translate.h"

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "ui/langres.h"

// --- languages

const char *const translate_language_codes[TRANSLATE_LANGUAGES] = {
    "en", "de", "fr", "hu", "it", "nl", "pl", "sv",
};

const int translate_language_codepages[TRANSLATE_LANGUAGES] = {
    CODEPAGE_ISO_8859_1, // en
    CODEPAGE_ISO_8859_1, // de
    CODEPAGE_ISO_8859_1, // fr
    CODEPAGE_ISO_8859_2, // hu
    CODEPAGE_ISO_8859_1, // it
    CODEPAGE_ISO_8859_1, // nl
    CODEPAGE_ISO_8859_2, // pl
    CODEPAGE_ISO_8859_1, // sv
};

static int language_index;
static char *language_value; // value of "Language"

// Converted built-in texts, null until translate_resources_init.
static char *converted_texts[TEXT_GROUP_COUNT][TRANSLATE_LANGUAGES];

// --- lookup

static const char *english_text(int group)
{
    const char *text = converted_texts[group][0];
    if (text) {
        return text;
    }
    text = translate_builtin_stored_text(group, 0);
    return text ? text : "";
}

static const char *builtin_text(int id)
{
    // Only English ids name a text; the other ids of a group are internal.
    int offset = id - TEXT_BUILTIN_BASE;
    if (offset < 0 || offset % TRANSLATE_LANGUAGES != 0) {
        return "";
    }
    int group = offset / TRANSLATE_LANGUAGES;
    if (group >= TEXT_GROUP_COUNT) {
        return "";
    }
    const char *text = converted_texts[group][language_index];
    if (text && text[0] != '\0') {
        return text;
    }
    return english_text(group);
}

const char *translate_text(int id)
{
    if (id == 0) {
        return nullptr;
    }
    if (id < 0x10000) {
        return langres_text(id);
    }
    return builtin_text(id);
}

int translate_resource_id(int resource_id)
{
    return langres_dialog_id(resource_id);
}

int translate_language_index(void)
{
    return language_index;
}

// --- conversion

static void free_converted_texts(void)
{
    for (auto &row : converted_texts) {
        for (char *&text : row) {
            mem_free(text);
            text = nullptr;
        }
    }
}

static void translate_convert_builtin_texts(void)
{
    free_converted_texts();
    for (int language = 0; language < TRANSLATE_LANGUAGES; language++) {
        for (int group = 0; group < TEXT_GROUP_COUNT; group++) {
            const char *stored = translate_builtin_stored_text(group, language);
            converted_texts[group][language] =
                langres_codepage_convert(stored ? stored : "", translate_language_codepages[language]);
            // an untranslated stored text takes the user interface's UTF-8 translation
            const char *translated = language > 0 && converted_texts[group][language][0] == '\0'
                                         ? langres_builtin_translation(text_group_id(group), language,
                                                                       converted_texts[group][0])
                                         : nullptr;
            if (translated) {
                str_set(&converted_texts[group][language], translated);
            }
        }
    }
}

// --- setting and option

static int ascii_lower(int c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

static int code_matches(const char *code, const char *table_code)
{
    return ascii_lower(static_cast<unsigned char>(code[0])) == table_code[0]
           && ascii_lower(static_cast<unsigned char>(code[1])) == table_code[1];
}

int translate_set_language(const char *code, void *param)
{
    (void)param;
    language_index = 0;
    str_set(&language_value, translate_language_codes[0]);

    if (!code || code[0] == '\0') {
        return 0;
    }
    if (code[1] != '\0' && code[2] == '\0') {
        for (int i = 0; i < TRANSLATE_LANGUAGES; i++) {
            if (code_matches(code, translate_language_codes[i])) {
                language_index = i;
                str_set(&language_value, translate_language_codes[i]);
                langres_refresh_ui();
                return 0;
            }
        }
    }
    // taken, not refused: a settings file with the line still loads
    char *known = str_dup(translate_language_codes[0]);
    for (int i = 1; i < TRANSLATE_LANGUAGES; i++) {
        str_append(&known, ", ");
        str_append(&known, translate_language_codes[i]);
    }
    log_warning(LOG_CHANNEL_DEFAULT, "Language `%s' is not known (%s); using %s.", code, known,
                translate_language_codes[0]);
    mem_free(known);
    return 0;
}

static const ResourceStringDecl translate_resources_string[] = {
    {"Language", "en", RES_EVENT_NONE, nullptr, &language_value, translate_set_language, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

static const CmdlineOption translate_cmdline_options[] = {
    {"-lang", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Language", 0,
     TEXT_ISO_LANGUAGE_CODE_PARAM, TEXT_SPECIFY_LANGUAGE},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

int translate_resources_init(void)
{
    if (langres_load() < 0) {
        return -1;
    }
    translate_convert_builtin_texts();
    return resources_register_string(translate_resources_string);
}

int translate_cmdline_options_init(void)
{
    return cmdline_register_options(translate_cmdline_options);
}

void translate_apply_language(void)
{
    translate_set_language(langres_default(), nullptr);
}

void translate_shutdown(void)
{
    free_converted_texts();
    langres_free();
    mem_free(language_value);
    language_value = nullptr;
    language_index = 0;
}
