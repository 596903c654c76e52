/*
 * The monitor's command parser and command table: every command line goes
 * through mon_run_command_line, which reads it with the lexer and runs the
 * commands it finds.
 */
#pragma once

struct MonitorCommand {
    const char *name;
    const char *abbreviation; // "" when there is none
    int token;
    int param_kind; // lexer state after the word: 0 arg, 1 filename, 2 registers, 3 rest of line, 4 bank, 5 CPU type
    const char *syntax;
    const char *help;
};

extern const MonitorCommand mon_command_table[];

// The row index or -1; *match gets 0 for an exact match or the length of
// the abbreviation that prefixes the word.
int mon_command_find(const char *word, int *match);
void mon_print_help(const char *text);
int mon_guess_number(int token, const char *text);
void mon_run_command_line(const char *line);

// Parse error codes.
enum {
    ERR_ILLEGAL_INPUT = 1,
    ERR_RANGE_BAD_START = 2,
    ERR_RANGE_BAD_END = 3,
    ERR_BAD_CMD = 4,
    ERR_EXPECT_CHECKNUM = 5,
    ERR_EXPECT_END_CMD = 6,
    ERR_MISSING_CLOSE_PAREN = 7,
    ERR_INCOMPLETE_COMPARE_OP = 8,
    ERR_EXPECT_FILENAME = 9,
    ERR_ADDR_TOO_BIG = 10,
    ERR_IMM_TOO_BIG = 11,
    ERR_EXPECT_STRING = 12,
    ERR_UNDEFINED_LABEL = 13,
    ERR_NUMBER_RANGE = 14, // a count or checkpoint number that does not fit
};
