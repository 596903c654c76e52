/*
 * The monitor's command lexer: cuts one command line into tokens, with
 * scanner states for what follows a command word, quoted strings,
 * conditions, register assignments and assembly lines.
 */
#pragma once

// Token codes as the parser sees them.
enum {
    TOK_END = 0,
    H_NUMBER = 258,
    D_NUMBER,
    O_NUMBER,
    B_NUMBER,
    CONVERT_OP,
    B_DATA,
    D_NUMBER_GUESS,
    O_NUMBER_GUESS,
    B_NUMBER_GUESS,
    TRAIL,
    BAD_CMD,
    MEM_OP,
    IF,
    MEM_COMP,
    MEM_DISK8,
    MEM_DISK9,
    MEM_DISK10,
    MEM_DISK11,
    CMD_SEP,
    REG_ASGN_SEP,
    EQUALS,
    CMD_SIDEFX = 279,
    CMD_RETURN,
    CMD_BLOCK_READ,
    CMD_BLOCK_WRITE,
    CMD_UP,
    CMD_DOWN,
    CMD_LOAD,
    CMD_SAVE,
    CMD_VERIFY,
    CMD_IGNORE,
    CMD_HUNT,
    CMD_FILL,
    CMD_MOVE,
    CMD_GOTO,
    CMD_REGISTERS,
    CMD_READSPACE,
    CMD_WRITESPACE,
    CMD_RADIX,
    CMD_MEM_DISPLAY,
    CMD_BREAK,
    CMD_TRACE,
    CMD_IO,
    CMD_BRMON,
    CMD_COMPARE,
    CMD_DUMP,
    CMD_UNDUMP,
    CMD_EXIT,
    CMD_DELETE,
    CMD_CONDITION,
    CMD_COMMAND,
    CMD_ASSEMBLE,
    CMD_DISASSEMBLE,
    CMD_NEXT,
    CMD_STEP,
    CMD_PRINT,
    CMD_DEVICE,
    CMD_HELP,
    CMD_WATCH,
    CMD_DISK,
    CMD_SYSTEM,
    CMD_QUIT,
    CMD_CHDIR,
    CMD_BANK,
    CMD_LOAD_LABELS,
    CMD_SAVE_LABELS,
    CMD_ADD_LABEL,
    CMD_DEL_LABEL,
    CMD_SHOW_LABELS,
    CMD_RECORD,
    CMD_STOP,
    CMD_PLAYBACK,
    CMD_CHAR_DISPLAY,
    CMD_SPRITE_DISPLAY,
    CMD_TEXT_DISPLAY,
    CMD_ENTER_DATA,
    CMD_ENTER_BIN_DATA,
    CMD_KEYBUF,
    CMD_SCREEN,
    CMD_BLOAD,
    CMD_BSAVE,
    CMD_UNTIL,
    CMD_CPU = 340,
    L_PAREN = 341,
    R_PAREN,
    ARG_IMMEDIATE,
    REG_A,
    REG_X,
    REG_Y,
    COMMA,
    INST_SEP,
    REG_B,
    REG_C,
    REG_D,
    REG_E,
    REG_H,
    REG_L,
    REG_AF,
    REG_BC,
    REG_DE,
    REG_HL,
    REG_IX,
    REG_IY,
    REG_SP,
    REG_IXH,
    REG_IXL,
    REG_IYH,
    REG_IYL,
    CPUTYPE_6502,
    CPUTYPE_Z80,
    STRING,
    FILENAME,
    R_O_L,
    OPCODE,
    LABEL,
    BANKNAME,
    CPUTYPE,
    REGISTER,
    COMPARE_OP,
    RADIX_TYPE,
    INPUT_SPEC,
    CMD_CHECKPT_ON,
    CMD_CHECKPT_OFF,
    TOGGLE,
};
static_assert(CMD_UNTIL == 339, "the command tokens end before CMD_CPU");
static_assert(TOGGLE == 381, "token codes");

// Scanner states.
enum MonLexState {
    LEX_ARG,
    LEX_FNAME,
    LEX_CMD,
    LEX_STR,
    LEX_ROL,
    LEX_ASM,
    LEX_COND,
    LEX_REG,
    LEX_BANK,
    LEX_CPUTYPE,
};

struct MonToken {
    int code;
    int value;  // numbers, registers, operators, radix, toggles
    char *text; // heap text of guesses, strings, names; the reader frees it
    int column; // start column of the token
    int digits = 0; // numbers: the digits written, without a radix prefix
    int wrapped = 0; // numbers: the value written does not fit in 32 bits
};

// The line buffer ends with "\n" and two NUL characters.
void mon_lexer_set_buffer(const char *buffer);
void mon_lexer_next(MonToken *token);

// Flags shared with the parser.
extern int mon_lex_new_command;
extern int mon_lex_assemble_command;
extern int mon_lex_in_quotes;
extern int mon_lex_operand_prefix;
extern int mon_lex_column;
extern int mon_lex_last_start;
extern MonLexState mon_lex_state;
