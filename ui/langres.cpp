/*
 * Text resources of the user interface on Linux.
 *
 * The UI texts live in langres-texts.inc, one row per text with its eight
 * languages in UTF-8. langres_load picks, for every row and language, the
 * translation when its printf conversions are the English text's, else the
 * English text. Stored built-in texts of the core come in their ISO 8859
 * code page and are converted to UTF-8 here.
 *
 * --- code pages
 * --- resource ids
 * --- text table
 * --- the per-language string tables of the dialogs
 * --- host strings
 */
#include "ui/langres.h"

#include <cstdint>
#include <cstring>

#include "core/lib.h"
#include "core/log.h"
#include "core/translate-texts.h"
#include "core/translate.h"
#include "ui/mainwin.h"

// --- code pages

// ISO/IEC 8859-2, 0xA0-0xFF; 0x00-0x9F are the same code points as the bytes.
static const uint16_t latin2_upper[96] = {
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7, // A0
    0x00A8, 0x0160, 0x015E, 0x0164, 0x0179, 0x00AD, 0x017D, 0x017B, // A8
    0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7, // B0
    0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C, // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9, // F8
};

// Byte-to-code-point tables, built by langres_load (or on first use).
static uint16_t *latin1_table;
static uint16_t *latin2_table;

static void build_tables(void)
{
    if (!latin1_table) {
        latin1_table = static_cast<uint16_t *>(mem_alloc(256 * sizeof(uint16_t)));
        for (int i = 0; i < 256; i++) {
            latin1_table[i] = static_cast<uint16_t>(i);
        }
    }
    if (!latin2_table) {
        latin2_table = static_cast<uint16_t *>(mem_alloc(256 * sizeof(uint16_t)));
        for (int i = 0; i < 0xA0; i++) {
            latin2_table[i] = static_cast<uint16_t>(i);
        }
        for (int i = 0xA0; i < 256; i++) {
            latin2_table[i] = latin2_upper[i - 0xA0];
        }
    }
}

static char *put_utf8(char *out, unsigned int code)
{
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

char *langres_codepage_convert(const char *text, int codepage)
{
    if (!text) {
        return nullptr;
    }
    const uint16_t *table;
    switch (codepage) {
    case CODEPAGE_ISO_8859_1:
        build_tables();
        table = latin1_table;
        break;
    case CODEPAGE_ISO_8859_2:
        build_tables();
        table = latin2_table;
        break;
    default:
        return str_dup(text);
    }

    // Every code point of both tables is below 0x800: at most two bytes each.
    size_t length = strlen(text);
    char *result = static_cast<char *>(mem_alloc(2 * length + 1));
    char *out = result;
    for (size_t i = 0; i < length; i++) {
        out = put_utf8(out, table[static_cast<unsigned char>(text[i])]);
    }
    *out = '\0';
    return result;
}

// --- resource ids

// English ids of the text rows; every row is id .. id + 7 but 845's, whose
// Hungarian and Italian strings are stored the other way round.
static const int text_row_ids[LANGRES_TEXT_ROWS] = {
    669, 5, 13, 21, 29, 37, 45, 53, 61, 69, 77, 85, 93, 101, 109, 117, 125, 133, 141, 149, 157, 165,
    173, 181, 189, 197, 205, 213, 221, 229, 237, 245, 253, 261, 269, 277, 285, 293, 301, 309, 317,
    325, 333, 341, 349, 357, 365, 373, 381, 389, 397, 405, 413, 421, 429, 437, 445, 453, 461, 469,
    477, 485, 493, 501, 509, 517, 525, 533, 541, 549, 557, 565, 573, 581, 589, 597, 605, 613, 621,
    629, 637, 645, 653, 661, 1392, 1400, 1408, 1416, 1424, 677, 685, 693, 701, 709, 717, 725, 733,
    741, 749, 757, 765, 773, 1481, 1489, 1497, 1505, 1513, 1521, 1592, 1600, 1608, 1616, 1624, 781,
    1432, 1440, 789, 797, 805, 813, 829, 837, 845, 853, 861, 869, 877, 885, 893, 901, 909, 917, 925,
    933, 941, 949, 957, 965, 973, 981, 989, 997, 1005, 1013, 1021, 1029, 1037, 1045, 1053, 1061,
    1069, 1077, 1465, 1473, 1448, 1085, 1093, 1101, 1109, 1117, 1125, 1133, 1141, 1149, 1157, 1165,
    1173, 1181, 1189, 1197, 1205, 1213, 1221, 1229, 1237, 1245, 1253, 1261, 1269, 1277, 1285, 1301,
    1309, 1317, 1325, 1333, 1341, 1349, 1357, 1365, 1373,
};

int langres_text_ids(int english_id, int ids[LANGRES_LANGUAGES])
{
    for (int row : text_row_ids) {
        if (row != english_id) {
            continue;
        }
        for (int language = 0; language < LANGRES_LANGUAGES; language++) {
            ids[language] = row + language;
        }
        if (row == 845) {
            ids[3] = 849;
            ids[4] = 848;
        }
        return 0;
    }
    return -1;
}

// English ids of the dialog and menu rows, first match wins (101 twice).
static const int dialog_row_ids[LANGRES_DIALOG_ROWS] = {
    395, 477, 403, 525, 363, 371, 346, 599, 322, 338, 253, 379, 469, 387, 517, 591, 452, 509, 460,
    557, 161, 169, 631, 420, 493, 428, 541, 129, 137, 145, 153, 615, 436, 501, 444, 549, 306, 330,
    262, 623, 412, 607, 533, 101, 218, 177, 185, 194, 202, 210, 112, 120, 236, 228, 244, 281, 290,
    298, 314, 273, 355, 565, 573, 583, 642, 651, 660, 149, 109, 101, 141, 125, 133, 117,
};

int langres_dialog_id(int resource_id)
{
    int language = translate_language_index();
    if (language <= 0 || language >= LANGRES_LANGUAGES) {
        return resource_id;
    }
    for (int row : dialog_row_ids) {
        if (row == resource_id) {
            return row + language;
        }
    }
    return resource_id;
}

// --- text table

namespace {
struct UiTextRow {
    int id;
    const char *text[LANGRES_LANGUAGES];
};
} // namespace

static const UiTextRow ui_texts[] = {
#define UI_TEXT(id, en, de, fr, hu, it, nl, pl, sv) {id, {en, de, fr, hu, it, nl, pl, sv}},
#include "ui/langres-texts.inc"
#undef UI_TEXT
};

static constexpr size_t UI_TEXT_COUNT = sizeof(ui_texts) / sizeof(ui_texts[0]);

// The text each row shows per language: the translation, or the English one.
static const char *chosen[UI_TEXT_COUNT][LANGRES_LANGUAGES];
static void clear_string_cache(void);
static int texts_loaded;

// Next conversion of a printf format: its text from "%" to the conversion
// letter, or an empty view at the end.
static const char *next_conversion(const char *p, size_t *length)
{
    while (*p) {
        if (*p != '%') {
            p++;
            continue;
        }
        if (p[1] == '%') {
            p += 2;
            continue;
        }
        const char *start = p++;
        while (*p && strchr("-+ #0123456789.*hlLqjzt", *p)) {
            p++;
        }
        if (*p) {
            p++;
        }
        *length = static_cast<size_t>(p - start);
        return start;
    }
    *length = 0;
    return nullptr;
}

int langres_format_matches(const char *english, const char *translated)
{
    if (!english || !translated) {
        return 0;
    }
    const char *a = english;
    const char *b = translated;
    for (;;) {
        size_t la, lb;
        const char *ca = next_conversion(a, &la);
        const char *cb = next_conversion(b, &lb);
        if (!ca || !cb) {
            return !ca && !cb;
        }
        if (la != lb || memcmp(ca, cb, la) != 0) {
            return 0;
        }
        a = ca + la;
        b = cb + lb;
    }
}

static void choose_texts(void)
{
    for (size_t i = 0; i < UI_TEXT_COUNT; i++) {
        const char *english = ui_texts[i].text[0];
        chosen[i][0] = english;
        for (int language = 1; language < LANGRES_LANGUAGES; language++) {
            const char *text = ui_texts[i].text[language];
            if (text && text[0] != '\0' && langres_format_matches(english, text)) {
                chosen[i][language] = text;
            } else {
                chosen[i][language] = english;
            }
        }
    }
    texts_loaded = 1;
}

int langres_load(void)
{
    clear_string_cache();
    build_tables();
    choose_texts();
    return 0;
}

static const UiTextRow *find_row(int id, size_t *index)
{
    // the table is short and searched only when a text is shown
    for (size_t i = 0; i < UI_TEXT_COUNT; i++) {
        if (ui_texts[i].id == id) {
            *index = i;
            return &ui_texts[i];
        }
    }
    return nullptr;
}

const char *langres_text_in(int id, int language)
{
    if (!texts_loaded) {
        choose_texts();
    }
    size_t index;
    if (!find_row(id, &index)) {
        return "";
    }
    if (language < 0 || language >= LANGRES_LANGUAGES) {
        language = 0;
    }
    const char *text = chosen[index][language];
    return text ? text : "";
}

const char *langres_text(int id) { return langres_text_in(id, translate_language_index()); }

size_t langres_table_size(void) { return UI_TEXT_COUNT; }

int langres_table_row(size_t index, const char *texts[LANGRES_LANGUAGES])
{
    if (index >= UI_TEXT_COUNT) {
        return -1;
    }
    for (int language = 0; language < LANGRES_LANGUAGES; language++) {
        const char *text = ui_texts[index].text[language];
        texts[language] = text ? text : "";
    }
    return ui_texts[index].id;
}

// --- the per-language string tables of the dialogs

namespace {
struct UiStringRow {
    int id;
    const char *text[LANGRES_LANGUAGES];
};
} // namespace

// One file per group of dialogs; an id stands in one row only.
static const UiStringRow ui_strings[] = {
#define UI_STRING(id, en, de, fr, hu, it, nl, pl, sv) {id, {en, de, fr, hu, it, nl, pl, sv}},
#include "ui/langres-strings.inc"
#include "ui/langres-strings-sound.inc"
#include "ui/langres-strings-video.inc"
#include "ui/langres-strings-cart.inc"
#undef UI_STRING
};

static constexpr size_t UI_STRING_COUNT = sizeof(ui_strings) / sizeof(ui_strings[0]);
static constexpr int STRING_BLOCKS = (LANGRES_STRING_IDS + 15) / 16;

// Strings of the loaded blocks, per language (null: none in that language).
static const char *strings[LANGRES_STRING_IDS][LANGRES_LANGUAGES];
static uint8_t block_loaded[(STRING_BLOCKS + 7) / 8];
static int block_loads;

static void load_string_block(int block)
{
    int first = block * 16;
    for (int id = first; id < first + 16 && id < LANGRES_STRING_IDS; id++) {
        for (int language = 0; language < LANGRES_LANGUAGES; language++) {
            strings[id][language] = nullptr;
        }
    }
    for (const UiStringRow &row : ui_strings) {
        if (row.id < first || row.id >= first + 16 || row.id >= LANGRES_STRING_IDS) {
            continue;
        }
        const char *english = row.text[0];
        for (int language = 0; language < LANGRES_LANGUAGES; language++) {
            const char *text = row.text[language];
            if (!text || !text[0]) {
                continue;
            }
            // a translation whose conversions differ from English's is none
            if (language > 0 && !langres_format_matches(english ? english : "", text)) {
                continue;
            }
            strings[row.id][language] = text;
        }
    }
    block_loaded[block / 8] = static_cast<uint8_t>(block_loaded[block / 8] | (1u << (block % 8)));
    block_loads++;
}

const char *langres_string_in(int id, int language)
{
    if (id < 0 || id >= LANGRES_STRING_IDS) {
        return nullptr;
    }
    int block = id / 16;
    if (!(block_loaded[block / 8] & (1u << (block % 8)))) {
        load_string_block(block);
    }
    if (language < 0 || language >= LANGRES_LANGUAGES) {
        language = 0;
    }
    const char *text = strings[id][language];
    return text ? text : strings[id][0];
}

const char *langres_string(int id) { return langres_string_in(id, translate_language_index()); }

int langres_string_block_loads(void) { return block_loads; }

size_t langres_string_table_size(void) { return UI_STRING_COUNT; }

int langres_string_row(size_t index, const char *texts[LANGRES_LANGUAGES])
{
    if (index >= UI_STRING_COUNT) {
        return -1;
    }
    for (int language = 0; language < LANGRES_LANGUAGES; language++) {
        const char *text = ui_strings[index].text[language];
        texts[language] = text ? text : "";
    }
    return ui_strings[index].id;
}

static void clear_string_cache(void)
{
    memset(strings, 0, sizeof(strings));
    memset(block_loaded, 0, sizeof(block_loaded));
}

// --- the core's built-in texts

namespace {
struct CoreTextRow {
    int id;
    const char *text[LANGRES_LANGUAGES - 1]; // de .. sv
};
} // namespace

static const CoreTextRow core_texts[] = {
#define CORE_TEXT(id, de, fr, hu, it, nl, pl, sv) {id, {de, fr, hu, it, nl, pl, sv}},
#include "ui/langres-core-texts.inc"
#undef CORE_TEXT
};

const char *langres_builtin_translation(int text_id, int language, const char *english)
{
    if (language < 1 || language >= LANGRES_LANGUAGES) {
        return nullptr;
    }
    for (const CoreTextRow &row : core_texts) {
        if (row.id != text_id) {
            continue;
        }
        const char *text = row.text[language - 1];
        if (!text || !text[0] || !langres_format_matches(english ? english : "", text)) {
            return nullptr;
        }
        return text;
    }
    return nullptr;
}

size_t langres_builtin_translation_count(void) { return sizeof(core_texts) / sizeof(core_texts[0]); }

void langres_cache_title_format(void) { mainwin_set_title_format(langres_text(IDS_TITLE_FORMAT)); }

void langres_refresh_ui(void)
{
    langres_cache_title_format();
    mainwin_reload_menus();
}

const char *langres_default(void)
{
    return "en";
}

void langres_free(void)
{
    mem_free(latin1_table);
    latin1_table = nullptr;
    mem_free(latin2_table);
    latin2_table = nullptr;
    clear_string_cache();
}

// --- host strings

size_t hoststr_copy(char *destination, const char *source, size_t size)
{
    if (!destination || size == 0) {
        return 0;
    }
    size_t length = source ? strnlen(source, size - 1) : 0;
    if (length) {
        memcpy(destination, source, length);
    }
    memset(destination + length, 0, size - length);
    return length;
}

char *hoststr_dup(const char *text)
{
    return text ? str_dup(text) : nullptr;
}

void hoststr_free(char *text)
{
    if (text) {
        mem_free(text);
    }
}
