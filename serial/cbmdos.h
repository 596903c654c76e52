/*
 * CBM DOS vocabulary shared by the emulated disk units: the error texts of
 * the error channel, the file type names, wildcard name matching on
 * $A0-padded directory names and the parser of the OPEN string
 * "[drive:]name[,type][,mode]". No state.
 */
#pragma once

#include <cstddef>
#include <cstdint>

// Directory entry names: 16 bytes padded with shifted spaces.
constexpr unsigned int CBMDOS_NAME_LENGTH = 16;
constexpr uint8_t CBMDOS_NAME_PAD = 0xa0;

// The low three bits of a directory entry's type byte.
enum CbmdosFileType {
    CBMDOS_FT_DEL = 0,
    CBMDOS_FT_SEQ = 1,
    CBMDOS_FT_PRG = 2,
    CBMDOS_FT_USR = 3,
    CBMDOS_FT_REL = 4,
    CBMDOS_FT_CBM = 5,
};

enum CbmdosAccessMode {
    CBMDOS_FAM_READ = 0,
    CBMDOS_FAM_WRITE = 1,
    CBMDOS_FAM_APPEND = 2,
};

// DOS error numbers the parser gives.
enum {
    CBMDOS_IPE_OK = 0,
    CBMDOS_IPE_SYNTAX = 31,
    CBMDOS_IPE_NO_NAME = 34,
    CBMDOS_IPE_OVERFLOW = 51,
};

// The caller fills name, length and secondary; the parser the rest.
struct CbmdosCommand {
    const uint8_t *name;  // the open string as received, not terminated
    unsigned int length;
    char *parsed_name;    // heap, zero-terminated; the caller frees it
    unsigned int secondary;
    unsigned int parsed_length;
    int mode;             // CbmdosAccessMode
    int filetype;         // CbmdosFileType, 0 when none was given
    int record_length;    // of a REL file, 0 when none was given
};

// "UNKNOWN ERROR NUMBER" for a number without a row.
const char *cbmdos_errortext(unsigned int number);
// Null above 5.
const char *cbmdos_filetype_name(unsigned int type);
int cbmdos_has_wildcards(const uint8_t *name, unsigned int length);
// Both 16 bytes, $A0-padded; '*' ends with a match, '?' matches any byte.
int cbmdos_name_matches(const uint8_t *pattern, const uint8_t *name);
// A new 16-byte heap buffer: $A0 padding under the first min(length, 16) bytes.
uint8_t *cbmdos_name_pad(const uint8_t *name, unsigned int length);
// 0, or the DOS error 34 (no name), 31 (syntax) or 51 (record length).
int cbmdos_command_parse(CbmdosCommand *command);
