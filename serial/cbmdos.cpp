/*
 * CBM DOS names and error texts.
 *
 * --- error texts
 * --- file types and names
 * --- open-string parser
 */
#include "serial/cbmdos.h"

#include <cstring>

#include "core/lib.h"

// --- error texts

struct CbmdosError {
    unsigned int number;
    // Null only in the closing row, whose number 255 ends the lookup before its text can be
    // returned.
    const char *text;
};

// Searched in order; 255 ends the table. Error 4 (a memory-read reply of the
// virtual drive) has no row on purpose.
static const CbmdosError cbmdos_errors[] = {
    {0, " OK"},
    {1, " FILES SCRATCHED"},
    {2, "SELECTED PARTITION"},
    {3, "UNIMPLEMENTED"},
    {20, "READ ERROR"},
    {21, "READ ERROR"},
    {22, "READ ERROR"},
    {23, "READ ERROR"},
    {24, "READ ERROR"},
    {25, "WRITE ERROR"},
    {26, "WRITE PROTECT ON"},
    {27, "READ ERROR"},
    {28, "WRITE ERROR"},
    {29, "DISK ID MISMATCH"},
    {30, "SYNTAX ERROR"},
    {31, "SYNTAX ERROR"},
    {32, "SYNTAX ERROR"},
    {33, "SYNTAX ERROR"},
    {34, "SYNTAX ERROR"},
    {39, "SYNTAX ERROR"},
    {50, "RECORD NOT RESENT"},
    {51, "OVERFLOW IN RECORD"},
    {52, "FILE TOO LARGE"},
    {60, "WRITE FILE OPEN"},
    {61, "FILE NOT OPEN"},
    {62, "FILE NOT FOUND"},
    {63, "FILE EXISTS"},
    {64, "FILE TYPE MISMATCH"},
    {65, "NO BLOCK"},
    {66, "ILLEGAL TRACK OR SECTOR"},
    {67, "ILLEGAL SYSTEM T OR S"},
    {70, "NO CHANNEL"},
    {72, "DISK FULL"},
    {73, "VIRTUAL DRIVE EMULATION V2.2"},
    {74, "DRIVE NOT READY"},
    {77, "SELECTED PARTITION ILLEGAL"},
    {80, "DIRECTORY NOT EMPTY"},
    {81, "PERMISSION DENIED"},
    {255, nullptr},
};

const char *cbmdos_errortext(unsigned int number)
{
    // The table has gaps, so the number is searched for rather than used as an index. The end row
    // is tested first, so 255 itself, like 4, falls through to the fallback text and the result is
    // never null.
    for (const CbmdosError *row = cbmdos_errors; row->number != 255; ++row) {
        if (row->number == number) {
            return row->text;
        }
    }
    return "UNKNOWN ERROR NUMBER";
}

// --- file types and names

static const char *const cbmdos_ft_names[] = {"DEL", "SEQ", "PRG", "USR", "REL", "CBM"};

const char *cbmdos_filetype_name(unsigned int type)
{
    // The bound comes from the table's own size, so a type added to the names is accepted without
    // a change here.
    if (type >= sizeof cbmdos_ft_names / sizeof cbmdos_ft_names[0]) {
        return nullptr;
    }
    return cbmdos_ft_names[type];
}

// The length alone bounds the scan, so the name needs no terminator; length 0 gives 0 without
// reading it.
int cbmdos_has_wildcards(const uint8_t *name, unsigned int length)
{
    for (unsigned int i = 0; i < length; i++) {
        if (name[i] == '*' || name[i] == '?') {
            return 1;
        }
    }
    return 0;
}

int cbmdos_name_matches(const uint8_t *pattern, const uint8_t *name)
{
    for (unsigned int i = 0; i < CBMDOS_NAME_LENGTH; i++) {
        if (pattern[i] == '*') {
            return 1;
        }
        // A padding byte in the pattern is compared like any other: pattern AB against name ABC
        // fails at index 2, where $A0 meets C.
        if (pattern[i] != '?' && pattern[i] != name[i]) {
            return 0;
        }
        // '?' also matches the padding, so 'AB?' matches 'AB'
        if (pattern[i] == CBMDOS_NAME_PAD) {
            // Both names end here, since the test above let $A0 through only against $A0. Bytes
            // behind the padding are not compared.
            return 1;
        }
    }
    return 1;
}

// The result has no terminator when read as a C string; the caller owns it and frees it.
uint8_t *cbmdos_name_pad(const uint8_t *name, unsigned int length)
{
    uint8_t *padded = static_cast<uint8_t *>(mem_alloc(CBMDOS_NAME_LENGTH));
    memset(padded, CBMDOS_NAME_PAD, CBMDOS_NAME_LENGTH);
    // A null name gives 16 padding bytes, whatever the length says.
    if (name != nullptr) {
        memcpy(padded, name, length < CBMDOS_NAME_LENGTH ? length : CBMDOS_NAME_LENGTH);
    }
    return padded;
}

// --- open-string parser

// Index of the first ',' at or after from, or end when there is none.
static unsigned int find_comma(const uint8_t *text, unsigned int from, unsigned int end)
{
    while (from < end && text[from] != ',') {
        from++;
    }
    return from;
}

// Once the name has been copied out, parsed_name stays allocated on the error returns too, so the
// caller has to free it after a failure as well.
int cbmdos_command_parse(CbmdosCommand *command)
{
    command->mode = command->secondary == 1 ? CBMDOS_FAM_WRITE : CBMDOS_FAM_READ;
    command->parsed_name = nullptr;
    command->parsed_length = 0;
    command->record_length = 0;
    if (command->name == nullptr || command->length == 0) {
        return CBMDOS_IPE_NO_NAME;
    }
    const uint8_t *text = command->name;
    const unsigned int end = command->length;

    // the file name starts behind the first colon; "$" alone lists everything
    const void *colon = memchr(text, ':', end);
    unsigned int start;
    if (colon != nullptr) {
        start = static_cast<unsigned int>(static_cast<const uint8_t *>(colon) - text) + 1;
    } else {
        // Without a colon, a leading $ puts start at the end: the parsed name is empty and the
        // option loop never runs. With one, $0:AB* gives the name AB*.
        start = text[0] == '$' ? end : 0;
    }

    unsigned int comma = find_comma(text, start, end);
    unsigned int name_length = comma - start;
    // Sized for the whole rest of the string, which is never shorter than the name; the zeroed
    // spare bytes terminate it.
    command->parsed_name = static_cast<char *>(mem_alloc_zeroed(end - start + 2, 1));
    memcpy(command->parsed_name, text + start, name_length);
    command->parsed_length = name_length;
    command->filetype = 0;

    // Each pass handles one option, and only its first letter counts. In 0:TEST,S,W the name is
    // bytes 2 to 5, the comma at 6 leads to S, the one at 8 to W, and then comma equals end, which
    // stops the loop.
    while (comma < end) {
        unsigned int p = comma + 1;
        if (p >= end) {
            return CBMDOS_IPE_SYNTAX; // a comma as the last byte
        }
        unsigned int next = p + 1; // where the next comma is looked for
        switch (text[p]) {
        case 'S':
            command->filetype = CBMDOS_FT_SEQ;
            break;
        case 'P':
            command->filetype = CBMDOS_FT_PRG;
            break;
        case 'U':
            command->filetype = CBMDOS_FT_USR;
            break;
        case 'L':
            command->filetype = CBMDOS_FT_REL;
            if (p + 1 < end && text[p + 1] == ',') {
                // the record length follows as a binary byte; when the name
                // ends before it, there is none (length 0)
                if (p + 2 < end) {
                    uint8_t record_length = text[p + 2];
                    // Accepts 2 to 254.
                    if (record_length < 2 || record_length == 255) {
                        return CBMDOS_IPE_OVERFLOW;
                    }
                    command->record_length = record_length;
                    // Steps over the length byte, because a record length of 44 has the same value
                    // as a comma and would otherwise start another option.
                    next = p + 3;
                } else {
                    // Skips the trailing comma, so R,L, is accepted instead of failing as a syntax
                    // error.
                    next = end;
                }
            }
            break;
        case 'R':
            command->mode = CBMDOS_FAM_READ;
            break;
        case 'W':
            command->mode = CBMDOS_FAM_WRITE;
            break;
        case 'A':
            command->mode = CBMDOS_FAM_APPEND;
            break;
        default:
            // An unknown letter is ignored, except once A has set append mode.
            if (command->mode == CBMDOS_FAM_APPEND) {
                return CBMDOS_IPE_SYNTAX;
            }
            break;
        }
        comma = find_comma(text, next, end);
    }

    // the two load/save channels force their direction
    if (command->secondary == 0) {
        command->mode = CBMDOS_FAM_READ;
    } else if (command->secondary == 1) {
        command->mode = CBMDOS_FAM_WRITE;
    }
    // Has to follow the forcing above, as it depends on the final mode. Reading or appending
    // without a type leaves 0.
    if (command->filetype == 0 && command->mode == CBMDOS_FAM_WRITE) {
        command->filetype = command->secondary < 2 ? CBMDOS_FT_PRG : CBMDOS_FT_SEQ;
    }
    return CBMDOS_IPE_OK;
}
