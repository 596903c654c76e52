/*
 * Text resources of the user interface on Linux.
 *
 * The window has no string tables yet, so every string-table text is empty
 * and every dialog is its own. What is real here is the conversion of stored
 * texts from their ISO 8859 code page into UTF-8, the host's character set.
 */
#include "ui/langres.h"

#include <cstdint>
#include <cstring>

#include "core/lib.h"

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

// --- string tables

int langres_load(void)
{
    build_tables();
    return 0;
}

const char *langres_text(int id)
{
    (void)id;
    return "";
}

int langres_dialog_id(int resource_id)
{
    return resource_id;
}

void langres_refresh_ui(void)
{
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
}

// --- host strings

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
