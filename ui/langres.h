/*
 * Text resources of the user interface: the string tables of the eight
 * languages and the conversion of stored texts into the host's character set
 * (UTF-8 on Linux).
 */
#pragma once

enum { CODEPAGE_ISO_8859_1 = 28591, CODEPAGE_ISO_8859_2 = 28592 };

int langres_load(void);
// A new UTF-8 copy of text, read in the given code page; the caller frees it.
char *langres_codepage_convert(const char *text, int codepage);
const char *langres_text(int id);
int langres_dialog_id(int resource_id);
void langres_refresh_ui(void);
const char *langres_default(void);
void langres_free(void);
char *hoststr_dup(const char *text);
void hoststr_free(char *text);
