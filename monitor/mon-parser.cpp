/*
 * The command parser, written by hand over the lexer's tokens with one
 * token of lookahead. The lexer's state depends on what the parser has done
 * (an "a" address switches it to assembly lines), so a rule never looks
 * further ahead than the token it needs.
 *
 * --- command table   names, abbreviations, tokens, syntax and help
 * --- lookup          mon_command_find, help, guessed numbers
 * --- operands        numbers, addresses, expressions, conditions, data
 * --- commands        one rule per command word
 * --- lines           assembly lines, command lists, error reports
 */
#include "monitor/mon-parser.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/lib.h"
#include "machine/c128.h"
#include "machine/kbdbuf.h"
#include "monitor/mon-checkpoint.h"
#include "monitor/mon-cpu.h"
#include "monitor/mon-file.h"
#include "monitor/mon-labels.h"
#include "monitor/mon-lexer.h"
#include "monitor/mon-memory.h"
#include "monitor/mon-output.h"
#include "monitor/mon-state.h"

// --- command table

// clang-format off
const MonitorCommand mon_command_table[] = {
    {"", "", BAD_CMD, 0, nullptr, nullptr},
    {"~", "", CONVERT_OP, 0, "<number>",
     "Display the specified number in decimal, hex, octal and binary."},
    {">", "", CMD_ENTER_DATA, 0, "[<address>] <data_list>",
     "Write the specified data at `address'."},
    {"@", "", CMD_DISK, 3, "<disk command>",
     "Perform a disk command on the currently attached disk image on drive 8.  The\n"
     "specified disk command is sent to the drive's channel #15; the drive's\n"
     "status is shown unless it is OK.  `@$' (or `@$:<pattern>') lists the\n"
     "directory."},
    {"a", "", CMD_ASSEMBLE, 0, "<address> [ <instruction> [: <instruction>]* ]",
     "Assemble instructions to the specified address.  If only one instruction\n"
     "is specified, enter assembly mode (enter an empty line to exit assembly\n"
     "mode)."},
    {"add_label", "al", CMD_ADD_LABEL, 0, "[<memspace>] <address> <label>",
     "<memspace> is one of: C: 8: 9: 10: 11:\n"
     "<address>  is the address which should get the label.\n"
     "<label>    is the name of the label; it must start with a dot (\".\").\n\n"
     "Map a given address to a label.  This label can be used when entering\n"
     "assembly code and is shown during disassembly."},
    {"bank", "", CMD_BANK, 4, "[<memspace>] [bankname]",
     "If bankname is not given, print the possible banks for the memspace.\n"
     "If bankname is given set the current bank in the memspace to the given\n"
     "bank."},
    {"bload", "bl", CMD_BLOAD, 1, "\"<filename>\" <device> <address>",
     "Load the specified file into memory at the specified address.\n"
     "If device is 0, the file is read from the file system."},
    {"block_read", "br", CMD_BLOCK_READ, 0, "<track> <sector> [<address>]",
     "Read the block at the specified track and sector.  If an address is\n"
     "specified, the data is loaded into memory.  If no address is given, the\n"
     "data is displayed."},
    {"break", "", CMD_BREAK, 0, "[<address> [if <cond_expr>] ]",
     "If no address is given, the currently valid watchpoints are printed.\n"
     "If an address is given, a breakpoint is set for that address and the\n"
     "breakpoint number is printed.  A conditional expression can also be\n"
     "specified for the breakpoint.  For more information on conditions, see\n"
     "the CONDITION command."},
    {"bsave", "bs", CMD_BSAVE, 1, "\"<filename>\" <device> <address1> <address2>",
     "Save the memory from address1 to address2 to the specified file.\n"
     "If device is 0, the file is written to the file system."},
    {"block_write", "bw", CMD_BLOCK_WRITE, 0, "<track> <sector> <address>",
     "Write a block of data at `address' on the specified track and sector\n"
     "of disk in drive 8."},
    {"cd", "", CMD_CHDIR, 3, "<directory>", "Change the working directory."},
    {"command", "", CMD_COMMAND, 0, "<checknum> \"<command>\"",
     "Specify `command' as a command to execute when checkpoint `checknum'\n"
     "is hit.  With the `x' command the monitor is left at once and the\n"
     "program goes on."},
    {"compare", "c", CMD_COMPARE, 0, "<address_range> <address>",
     "Compare memory from the source specified by the address range to the\n"
     "destination specified by the address.  The regions may overlap.  Any\n"
     "values that miscompare are displayed using the default displaytype."},
    {"condition", "cond", CMD_CONDITION, 0, "<checknum> if <cond_expr>",
     "Each time the specified checkpoint is examined, the condition is\n"
     "evaluated.  If it evalutes to true, the checkpoint is activated.\n"
     "Otherwise, it is ignored.  If registers are specified in the expression,\n"
     "the values used are those at the time the checkpoint is examined, not\n"
     "when the condition is set.\n"
     "The registers are .A, .X, .Y, .PC and .SP; the operators ==, !=, >, <,\n"
     ">=, <=, && and || all have one precedence, so use parentheses to group.\n"
     "A register may be preceded by a memspace: C: 8: 9: 10: 11:\n"
     "Example: cond 1 if .A == $20\n"
     "Example: cond 2 if (.X == 0) && (.Y > 8)"},
    {"cpu", "", CMD_CPU, 5, "<type>", "Specify the type of CPU currently used (6502/z80)."},
    {"disass", "d", CMD_DISASSEMBLE, 0, "[<address> [<address>]]",
     "Disassemble instructions.  If two addresses are specified, they are used\n"
     "as a start and end address.  If only one is specified, it is treated as\n"
     "the start address and a default number of instructions are\n"
     "disassembled.  If no addresses are specified, a default number of\n"
     "instructions are disassembled from the dot address."},
    {"delete", "del", CMD_DELETE, 0, "<checknum>", "Delete checkpoint `checknum'."},
    {"delete_label", "dl", CMD_DEL_LABEL, 0, "[<memspace>] <label>",
     "<memspace> is one of: C: 8: 9: 10: 11:\n"
     "<label>    is the name of the label; it must start with a dot (\".\").\n\n"
     "Delete a previously defined label."},
    {"device", "dev", CMD_DEVICE, 0, "[c:|8:|9:|10:|11:]",
     "Set the default memory device to either the computer `c:' or the\n"
     "specified disk drive (`8:', `9:', `10:', `11:')."},
    {"disable", "", CMD_CHECKPT_OFF, 0, "<checknum>", "Disable checkpoint `checknum'."},
    {"dump", "", CMD_DUMP, 1, "\"<filename>\"",
     "Write a snapshot of the machine into the file specified.\n"
     "This snapshot is compatible with a snapshot written out by the UI.\n"
     "Note: No ROM images are included into the dump."},
    {"enable", "", CMD_CHECKPT_ON, 0, "<checknum>", "Enable checkpoint `checknum'."},
    {"exit", "x", CMD_EXIT, 0, nullptr, "Leave the monitor and return to execution."},
    {"fill", "f", CMD_FILL, 0, "<address_range> <data_list>",
     "Fill memory in the specified address range with the data in\n"
     "<data_list>.  If the size of the address range is greater than the size\n"
     "of the data_list, the data_list is repeated."},
    {"goto", "g", CMD_GOTO, 0, "<address>", "Change the PC to ADDRESS and continue execution"},
    {"help", "?", CMD_HELP, 3, "[<command>]",
     "If other than a command is specified, a short listing of the available\n"
     "commands is printed.  If a command is specified, a detailed description\n"
     "of the command is given."},
    {"hunt", "h", CMD_HUNT, 0, "<address_range> <data_list>",
     "Hunt memory in the specified address range for the data in\n"
     "<data_list>.  If the data is found, the starting address of the match\n"
     "is displayed.  The entire range is searched for all possible matches."},
    {"i", "", CMD_TEXT_DISPLAY, 0, "<address_opt_range>", "Display memory contents as PETSCII text."},
    {"ignore", "", CMD_IGNORE, 0, "<checknum> [<count>]",
     "Ignore a checkpoint a given number of crossings.  If no count is given,\n"
     "the default value is 1."},
    {"io", "", CMD_IO, 0, nullptr, "Print out the I/O area of the emulated machine."},
    {"keybuf", "", CMD_KEYBUF, 3, "\"<string>\"", "Put the specified string into the keyboard buffer."},
    {"load", "l", CMD_LOAD, 1, "\"<filename>\" <device> [<address>]",
     "Load the specified file into memory at the specified address. Set BASIC\n"
     "pointer appropriately if loaded into computer memory (not all emulators).\n"
     "Use (otherwise ignored) two-byte load address from file if no address\n"
     "specified.\n"
     "If device is 0, the file is read from the file system."},
    {"load_labels", "ll", CMD_LOAD_LABELS, 1, "[<memspace>] \"<filename>\"",
     "Load a file containing a mapping of labels to addresses.  If no memory\n"
     "space is specified, the default readspace is used."},
    {"mem", "m", CMD_MEM_DISPLAY, 0, "[<data_type>] [<address_opt_range>]",
     "Display the contents of memory.  If no datatype is given, the default\n"
     "is used.  If only one address is specified, the length of data\n"
     "displayed is based on the datatype.  If no addresses are given, the\n"
     "'dot' address is used."},
    {"memchar", "mc", CMD_CHAR_DISPLAY, 0, "[<data_type>] [<address_opt_range>]",
     "Display the contents of memory as character data.  If only one address\n"
     "is specified, only one character is displayed.  If no addresses are\n"
     "given, the ``dot'' address is used."},
    {"move", "t", CMD_MOVE, 0, "<address_range> <address>",
     "Move memory from the source specified by the address range to\n"
     "the destination specified by the address.  The regions may overlap."},
    {"memsprite", "ms", CMD_SPRITE_DISPLAY, 0, "[<data_type>] [<address_opt_range>]",
     "Display the contents of memory as sprite data.  If only one address is\n"
     "specified, only one sprite is displayed.  If no addresses are given,\n"
     "the ``dot'' address is used."},
    {"next", "n", CMD_NEXT, 0, nullptr,
     "Advance to the next instruction.  Subroutines are treated as\n"
     "a single instruction."},
    {"playback", "pb", CMD_PLAYBACK, 1, "\"<filename>\"",
     "Monitor commands from the specified file are read and executed.  This\n"
     "command stops at the end of file or when a STOP command is read."},
    {"print", "p", CMD_PRINT, 0, "<expression>", "Evaluate the specified expression and output the result."},
    {"quit", "", CMD_QUIT, 0, nullptr, "Exit the emulator immediately."},
    {"radix", "rad", CMD_RADIX, 0, "[H|D|O|B]",
     "Set the default radix to hex, decimal, octal, or binary.  With no\n"
     "argument, the current radix is printed."},
    {"record", "rec", CMD_RECORD, 1, "\"<filename>\"",
     "After this command, all commands entered are written to the specified\n"
     "file until the STOP command is entered."},
    {"registers", "r", CMD_REGISTERS, 2, "[<reg_name> = <number> [, <reg_name> = <number>]*]",
     "Assign respective registers.  With no parameters, display register\n"
     "values."},
    {"return", "ret", CMD_RETURN, 0, nullptr,
     "Execute instructions until a RTS or RTI is found."},
    {"save", "s", CMD_SAVE, 1, "\"<filename>\" <device> <address1> <address2>",
     "Save the memory from address1 to address2 to the specified file.\n"
     "Write two-byte load address.\n"
     "If device is 0, the file is written to the file system."},
    {"save_labels", "sl", CMD_SAVE_LABELS, 1, "[<memspace>] \"<filename>\"",
     "Save labels to a file.  If no memory space is specified, all of the\n"
     "labels are saved."},
    {"screen", "sc", CMD_SCREEN, 0, nullptr, "Displays the contents of the screen."},
    {"show_labels", "shl", CMD_SHOW_LABELS, 0, "[<memspace>]",
     "Display current label mappings.  If no memory space is specified, show\n"
     "all labels."},
    {"sidefx", "sfx", CMD_SIDEFX, 0, "[on|off|toggle]",
     "Control how monitor generated reads affect memory locations that have\n"
     "read side-effects.  If the argument is 'on' then reads may cause\n"
     "side-effects.  If the argument is 'off' then reads don't cause\n"
     "side-effects.  If the argument is 'toggle' then the current mode is\n"
     "switched.  No argument displays the current state."},
    {"step", "z", CMD_STEP, 0, "[<count>]",
     "Single-step through instructions.  COUNT allows stepping\n"
     "more than a single instruction at a time."},
    {"stop", "", CMD_STOP, 0, nullptr, "Stop recording commands.  See `record'."},
    {"trace", "tr", CMD_TRACE, 0, "[address [address]]",
     "Set a tracepoint.  If a single address is specified, set a tracepoint\n"
     "for that address.  If two addresses are specified, set a tracepoint\n"
     "for the memory locations between the two addresses."},
    {"until", "un", CMD_UNTIL, 0, "[<address>]",
     "If no address is given, the currently valid breakpoints are printed.\n"
     "If an address is given, a temporary breakpoint is set for that address\n"
     "and the breakpoint number is printed.  Control is returned to the\n"
     "emulator by this command.  The breakpoint is deleted once it is hit."},
    {"undump", "", CMD_UNDUMP, 1, "\"<filename>\"", "Read a snapshot of the machine from the file specified."},
    {"watch", "w", CMD_WATCH, 0, "[loadstore] [address [address]]",
     "Set a watchpoint.  If a single address is specified, set a watchpoint\n"
     "for that address.  If two addresses are specified, set a watchpoint\n"
     "for the memory locations between the two addresses.\n"
     "`loadstore' is either `load' or `store' to specify on which operation\n"
     "the monitor breaks.  If not specified, the monitor breaks on both\n"
     "operations."},
    {"", "", -1, 0, nullptr, nullptr},
};
// clang-format on

// --- lookup

int mon_command_find(const char *word, int *match)
{
    *match = 0;
    if (strcmp(word, mon_command_table[0].name) == 0) {
        return 0;
    }
    // Remembers the last row whose abbreviation begins the word, for input with the argument stuck
    // to the command: "d1000" finds disass with *match 1. When several abbreviations fit, the
    // later row wins, so "delx" gives delete and not disass, and the order of the table matters.
    int remembered = -1;
    for (int i = 1; mon_command_table[i].token != -1; i++) {
        const MonitorCommand &c = mon_command_table[i];
        // A whole-word match ends the search at once and leaves *match at 0. Full names ignore
        // case here, abbreviations do not: a lone "M" is found by the prefix test below instead,
        // with *match 1.
        if (strcasecmp(c.name, word) == 0 || (c.abbreviation[0] && strcmp(c.abbreviation, word) == 0)) {
            *match = 0;
            return i;
        }
        size_t n = strlen(c.abbreviation);
        if (n && strncasecmp(c.abbreviation, word, n) == 0) {
            remembered = i;
            *match = static_cast<int>(n);
        }
    }
    if (remembered < 0) {
        *match = 0;
    }
    return remembered;
}

void mon_print_help(const char *text)
{
    if (!text || !text[0]) {
        mon_printf("\nAvailable commands are:\n\n");
        int column = 0;
        // Starts behind row 0 and stops at the closing row, whose token is -1. The abort flag ends
        // the list when the user interrupts the output.
        for (int i = 1; mon_command_table[i].token != -1 && !mon_abort_flag; i++) {
            const MonitorCommand &c = mon_command_table[i];
            char entry[64];
            if (c.abbreviation[0]) {
                snprintf(entry, sizeof entry, "%s (%s)", c.name, c.abbreviation);
            } else {
                snprintf(entry, sizeof entry, "%s", c.name);
            }
            // Sets two entries to a line. The first is padded to 40 columns, the second ends the
            // line, and column tells which of the two comes next. An entry wider than 40 would
            // break the line too.
            if (strlen(entry) > 40 || column == 1) {
                mon_printf("%s\n", entry);
                column = 0;
            } else {
                mon_printf("%-40s", entry);
                column = 1;
            }
        }
        mon_printf("\n\n");
        return;
    }
    int match = 0;
    int row = mon_command_find(text, &match);
    // A word that merely begins with an abbreviation is not accepted here: "help d1000" finds
    // disass with *match 1 and is reported as unknown.
    if (row <= 0 || match != 0) {
        mon_printf("Command `%s' unknown.\n", text);
        return;
    }
    const MonitorCommand &c = mon_command_table[row];
    if (!c.help) {
        mon_printf("No help available for `%s'\n", text);
        return;
    }
    mon_printf("\nSyntax: %s %s\n", c.name, c.syntax ? c.syntax : "");
    if (c.abbreviation[0]) {
        mon_printf("Abbreviation: %s\n", c.abbreviation);
    }
    mon_printf("\n%s\n\n", c.help);
}

// Modulo 2^32; *wrapped (when given) tells a value that did not fit.
static int read_in_radix(const char *text, int radix, bool *wrapped = nullptr)
{
    // 64 bits leave room for one more digit on top of a 32-bit value, so the overflow test below
    // sees the true result before it is cut. Hex "100000001" ends as 1 with lost set.
    uint64_t value = 0;
    bool lost = false;
    for (const char *p = text; *p; p++) {
        int c = *p;
        int digit = (c >= 'a') ? c - 'a' + 10 : (c >= 'A') ? c - 'A' + 10 : c - '0';
        // Reading stops at the first character that is no digit of this radix, without an error:
        // "19" read as octal gives 1, and a text without digits gives 0.
        if (digit < 0 || digit >= radix) {
            break;
        }
        value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
        if (value > 0xffffffffu) {
            lost = true;
            value &= 0xffffffffu;
        }
    }
    if (wrapped) {
        *wrapped = lost;
    }
    // Values from $80000000 up come out negative, $ffffffff as -1. Callers that need a range
    // therefore test for values below 0 as well.
    return static_cast<int>(static_cast<uint32_t>(value));
}

static int guess_radix(int token)
{
    int radix;
    // With hex as the default a guess is read as hex, whatever its token says: "10" is 16.
    // Otherwise the token can raise the radix above the default: with octal set, a D_NUMBER_GUESS
    // is still decimal, and with binary set an O_NUMBER_GUESS is octal.
    if (mon_default_radix == MON_RADIX_HEX) {
        radix = 16;
    } else if (token == D_NUMBER_GUESS || mon_default_radix == MON_RADIX_DEC) {
        radix = 10;
    } else if (token == O_NUMBER_GUESS || mon_default_radix == MON_RADIX_OCT) {
        radix = 8;
    } else {
        radix = 2;
    }
    return radix;
}

int mon_guess_number(int token, const char *text) { return read_in_radix(text, guess_radix(token)); }

// --- parser state

namespace {

// Bounds the recursion of nested parentheses, and so the stack one line can use. Expressions and
// conditions count in the same depth; the 101st open parenthesis fails.
constexpr int MAX_NESTING = 100;

// State of one command line. While have is set, tok is read but not yet consumed, and its text
// belongs to the parser. error keeps the first error code, 0 for none. depth counts the
// parentheses now open; it is not wound back on a failure, as parse_line starts each line with a
// fresh Parser.
struct Parser {
    MonToken tok{};
    bool have = false;
    int error = 0;
    int depth = 0;
    bool wrapped = false; // a number or a sum since the last reset did not fit in 32 bits
};

// Shared by all the rules below, and reset by parse_line. A command line run from inside a command
// would overwrite the state of the outer line, along with its lexer buffer.
Parser P;

const MonToken &peek(void)
{
    // The lexer runs only when no token is waiting. Whatever a rule changes in the lexer's state
    // takes effect from the next token read here, so such a change has to come before the peek
    // that needs it.
    if (!P.have) {
        mon_lexer_next(&P.tok);
        P.have = true;
    }
    return P.tok;
}

int peek_code(void) { return peek().code; }

// Consumes the token; the caller owns its text.
MonToken take(void)
{
    peek();
    P.have = false;
    MonToken t = P.tok;
    // The text now belongs to the returned copy. Clearing it here keeps the parser from holding a
    // second pointer to memory the caller will free.
    P.tok.text = nullptr;
    return t;
}

void drop(void)
{
    // Frees the text of guesses, strings and names as well, so it suits any token whose content is
    // not needed.
    MonToken t = take();
    mem_free(t.text);
}

bool fail(int code)
{
    // Only the first error of a line counts. An inner rule that knows the exact cause, such as an
    // undefined label, keeps its message when an outer rule then fails with a more general code.
    // The result is false so that rules can return the call itself.
    if (!P.error) {
        P.error = code;
    }
    return false;
}

bool is_number_code(int code)
{
    switch (code) {
    case H_NUMBER:
    case D_NUMBER:
    case O_NUMBER:
    case B_NUMBER:
    case D_NUMBER_GUESS:
    case O_NUMBER_GUESS:
    case B_NUMBER_GUESS:
        return true;
    default:
        return false;
    }
}

// Relies on MEM_COMP to MEM_DISK11 being consecutive in the token enum; parse_opt_memspace
// computes the memspace from the same order.
bool is_memspace_code(int code) { return code >= MEM_COMP && code <= MEM_DISK11; }
bool is_end_code(int code) { return code == CMD_SEP || code == TRAIL || code == TOK_END; }

// --- operands

bool parse_number(int *value)
{
    int code = peek_code();
    if (!is_number_code(code)) {
        return fail(ERR_EXPECT_END_CMD);
    }
    MonToken t = take();
    // A guess arrives as text, because its radix depends on the current default; a number with a
    // prefix arrives as a finished value. In both cases an overflow is only noted in P.wrapped,
    // and the rule that cares about it decides.
    if (t.text) {
        bool wrapped = false;
        *value = read_in_radix(t.text, guess_radix(t.code), &wrapped);
        P.wrapped = P.wrapped || wrapped;
        mem_free(t.text);
    } else {
        *value = t.value;
        P.wrapped = P.wrapped || t.wrapped;
    }
    return true;
}

bool parse_checknum(int *value)
{
    int code = peek_code();
    // Checkpoint numbers are decimal whatever the default radix is. A guess such as "10" therefore
    // means ten even with hex set, and a number with a hex, octal or binary prefix is refused.
    if (code != D_NUMBER && code != D_NUMBER_GUESS && code != O_NUMBER_GUESS && code != B_NUMBER_GUESS) {
        return fail(ERR_EXPECT_CHECKNUM);
    }
    MonToken t = take();
    bool wrapped = t.wrapped != 0;
    if (t.text) {
        const long number = strtol(t.text, nullptr, 10);
        // A number beyond the int range ends in ERR_NUMBER_RANGE, so that it cannot be cut down to
        // the number of some other checkpoint.
        wrapped = number > INT_MAX;
        *value = wrapped ? 0 : static_cast<int>(number);
        mem_free(t.text);
    } else {
        *value = t.value;
        // Prefixed decimal numbers come as an int, where a value from 2^31 up shows as negative.
        wrapped = wrapped || t.value < 0;
    }
    return wrapped ? fail(ERR_NUMBER_RANGE) : true;
}

int parse_opt_memspace(void)
{
    int code = peek_code();
    if (is_memspace_code(code)) {
        drop();
        // Maps the tokens to memspace numbers: MEM_COMP is 1, MEM_DISK8 is 2 and MEM_DISK11 is 5.
        // That leaves 0 free to mean that none was written.
        return code - MEM_COMP + 1;
    }
    return 0;
}

bool address_starts(int code) { return is_memspace_code(code) || is_number_code(code) || code == LABEL; }

// Takes the label token and looks it up in the default memspace.
bool parse_label_location(int *location)
{
    MonToken t = take();
    *location = mon_label_find_address(mon_default_memspace, t.text);
    mem_free(t.text);
    // A negative location means that the label does not exist; 0 is a valid address.
    if (*location < 0) {
        return fail(ERR_UNDEFINED_LABEL);
    }
    return true;
}

// *is_number tells an address given as a number from one given as a label.
bool parse_address(uint32_t *address, bool *is_number = nullptr)
{
    if (peek_code() == LABEL) {
        int location = 0;
        if (!parse_label_location(&location)) {
            return false;
        }
        *address = mon_new_addr(0, static_cast<uint32_t>(location));
        if (is_number) {
            *is_number = false;
        }
        return true;
    }
    // A memspace left out is passed on as 0 and not replaced by the default here.
    int memspace = parse_opt_memspace();
    int value = 0;
    if (!parse_number(&value)) {
        return false;
    }
    // Addresses run from 0 to $ffff. The test below 0 catches numbers from $80000000 up, which are
    // negative as an int.
    if (value < 0 || value > 0xffff) {
        return fail(ERR_ADDR_TOO_BIG);
    }
    *address = mon_new_addr(memspace, static_cast<uint32_t>(value));
    if (is_number) {
        *is_number = true;
    }
    return true;
}

bool parse_opt_address(uint32_t *address)
{
    // An address left out is no error: the caller gets MON_NO_ADDRESS. Once a token that can start
    // an address is there, the address has to be complete and in range.
    if (address_starts(peek_code())) {
        return parse_address(address);
    }
    *address = MON_NO_ADDRESS;
    return true;
}

bool parse_register(int *reg)
{
    // Memspace and register share one int: the memspace in the bits from 16 up, the register
    // number below. A register written after "8:" thus has 2 in the upper part, and 0 there means
    // no memspace was written.
    int memspace = parse_opt_memspace();
    if (peek_code() != REGISTER) {
        return fail(ERR_EXPECT_END_CMD);
    }
    MonToken t = take();
    *reg = (memspace << 16) | t.value;
    return true;
}

int register_value(int reg)
{
    int memspace = reg >> 16;
    // Expressions read the register at once, so a missing memspace is the default one of this
    // moment. A CPU without a get_register function yields 0.
    if (memspace == 0) {
        memspace = mon_default_memspace;
    }
    return mon_current_cpu.get_register ? mon_current_cpu.get_register(memspace, reg & 0xffff) : 0;
}

bool parse_expression(int *value);

bool parse_value(int *value)
{
    int code = peek_code();
    // Expressions get their parentheses as plain characters, while conditions and assembly
    // operands see L_PAREN and R_PAREN. A rule must test for the kind its lexer state delivers.
    if (code == '(') {
        if (++P.depth > MAX_NESTING) {
            return fail(ERR_RANGE_BAD_START);
        }
        drop();
        if (!parse_expression(value)) {
            return false;
        }
        if (peek_code() != ')') {
            return fail(ERR_MISSING_CLOSE_PAREN);
        }
        drop();
        P.depth--;
        return true;
    }
    // A memspace can only introduce a register here, never an address: after "8:" parse_register
    // insists on a REGISTER token.
    if (code == REGISTER || is_memspace_code(code)) {
        int reg = 0;
        if (!parse_register(&reg)) {
            return false;
        }
        *value = register_value(reg);
        return true;
    }
    return parse_number(value);
}

// 32-bit wrapping arithmetic; a division by 0 gives 1. A result outside
// the int range is noted in P.wrapped.
int arith(int op, int a, int b)
{
    // The sums are formed in unsigned arithmetic, where wrapping is defined, and compared with the
    // exact 64-bit result. $7fffffff + 1 gives -2147483648 and sets P.wrapped.
    uint32_t ua = static_cast<uint32_t>(a);
    uint32_t ub = static_cast<uint32_t>(b);
    int64_t exact = 0;
    switch (op) {
    case '+':
        exact = static_cast<int64_t>(a) + b;
        P.wrapped = P.wrapped || exact != static_cast<int32_t>(ua + ub);
        return static_cast<int>(ua + ub);
    case '-':
        exact = static_cast<int64_t>(a) - b;
        P.wrapped = P.wrapped || exact != static_cast<int32_t>(ua - ub);
        return static_cast<int>(ua - ub);
    case '*':
        exact = static_cast<int64_t>(a) * b;
        P.wrapped = P.wrapped || exact != static_cast<int32_t>(ua * ub);
        return static_cast<int>(ua * ub);
    default:
        if (b == 0) {
            return 1;
        }
        // Handled apart because the smallest int divided by -1 overflows, which is undefined and
        // traps on common processors. The unsigned negation gives the same result for all other
        // values.
        if (b == -1) {
            return static_cast<int>(0u - ua);
        }
        return a / b;
    }
}

bool parse_term(int *value)
{
    if (!parse_value(value)) {
        return false;
    }
    // Working through the operators in a loop groups them to the left: 8 / 4 * 2 is 4, not 1.
    while (peek_code() == '*' || peek_code() == '/') {
        int op = take().code;
        int right = 0;
        if (!parse_value(&right)) {
            return false;
        }
        *value = arith(op, *value, right);
    }
    return true;
}

bool parse_expression(int *value)
{
    if (!parse_term(value)) {
        return false;
    }
    // Each operand is a whole term, which gives "*" and "/" their precedence: in 2 + 3 * 4 the
    // right operand is already 12 when it is added.
    while (peek_code() == '+' || peek_code() == '-') {
        int op = take().code;
        int right = 0;
        if (!parse_term(&right)) {
            return false;
        }
        *value = arith(op, *value, right);
    }
    return true;
}

MonitorConditionNode *new_node(void)
{
    // Zeroed memory makes the new node a plain value without operator or operands; the callers set
    // only the fields that differ.
    return static_cast<MonitorConditionNode *>(mem_alloc_zeroed(1, sizeof(MonitorConditionNode)));
}

MonitorConditionNode *parse_condition(void);

MonitorConditionNode *parse_condition_primary(void)
{
    int code = peek_code();
    if (code == L_PAREN) {
        if (++P.depth > MAX_NESTING) {
            fail(ERR_RANGE_BAD_START);
            return nullptr;
        }
        drop();
        // From here on this rule owns the inner tree and must free it on a failure. A null result
        // means that the error is already recorded and nothing is left to free.
        MonitorConditionNode *inner = parse_condition();
        if (!inner) {
            return nullptr;
        }
        if (peek_code() != R_PAREN) {
            mon_condition_free(inner);
            fail(ERR_MISSING_CLOSE_PAREN);
            return nullptr;
        }
        drop();
        P.depth--;
        // Records that the group was written in parentheses; the shape of the tree alone does not
        // show it.
        inner->is_parenthesized = 1;
        return inner;
    }
    if (code == REGISTER || is_memspace_code(code)) {
        int reg = 0;
        if (!parse_register(&reg)) {
            return nullptr;
        }
        // The default memspace is fixed when the condition is typed, so a later "device" command
        // does not change which register it looks at. The node stores the register and not its
        // value.
        if ((reg >> 16) == 0) {
            reg |= mon_default_memspace << 16;
        }
        MonitorConditionNode *node = new_node();
        node->is_reg = 1;
        node->reg = reg;
        return node;
    }
    if (is_number_code(code)) {
        int value = 0;
        // Cannot fail, since the token was just checked to be a number.
        parse_number(&value);
        MonitorConditionNode *node = new_node();
        node->value = value;
        return node;
    }
    fail(ERR_EXPECT_END_CMD);
    return nullptr;
}

// All operators have one precedence and group to the left.
MonitorConditionNode *parse_condition(void)
{
    MonitorConditionNode *left = parse_condition_primary();
    // Every operator takes the tree so far as its left side. ".A == 1 && .X == 2" therefore
    // becomes ((.A == 1) && .X) == 2, which is why the help text asks for parentheses.
    while (left && peek_code() == COMPARE_OP) {
        MonToken op = take();
        int code = peek_code();
        // Looks at the operand before parsing it, so that an operator without one is reported as
        // such. parse_condition_primary would record the general error first, and the first one
        // stays.
        if (code != L_PAREN && code != REGISTER && !is_memspace_code(code) && !is_number_code(code)) {
            mon_condition_free(left);
            fail(ERR_INCOMPLETE_COMPARE_OP);
            return nullptr;
        }
        MonitorConditionNode *right = parse_condition_primary();
        if (!right) {
            // The right side has cleaned up after itself; the left tree still belongs to this
            // rule.
            mon_condition_free(left);
            return nullptr;
        }
        MonitorConditionNode *node = new_node();
        node->op = op.value;
        node->left = left;
        node->right = right;
        left = node;
    }
    return left;
}

bool parse_data_list(void)
{
    int count = 0;
    for (;;) {
        // Strings and numbers may be mixed in any order, and the first other token ends the list
        // without being consumed. "$0d $1234" adds the bytes 0d 34 12. An overflow goes unnoticed
        // here and is reported by run_with_data.
        int code = peek_code();
        if (code == STRING) {
            MonToken t = take();
            mon_data_add_string(t.text);
        } else if (is_number_code(code)) {
            int value = 0;
            parse_number(&value);
            mon_data_add_number(value);
        } else {
            break;
        }
        count++;
    }
    return count > 0 ? true : fail(ERR_EXPECT_END_CMD);
}

// A text in quotes loses them (and the blanks after the closing one);
// the quotes inside stay. Changes the text in place.
char *unquote(char *text)
{
    if (!text || text[0] != '"') {
        return text;
    }
    size_t length = strlen(text);
    // Both tests stop at length 1 so that the opening quote is never taken for the closing one.
    // For "ab" in quotes with one blank behind, the length goes from 5 to 4 to 3, and two
    // characters are moved down. A lone quote becomes an empty text.
    while (length > 1 && (text[length - 1] == ' ' || text[length - 1] == '\t')) {
        length--;
    }
    if (length > 1 && text[length - 1] == '"') {
        length--;
    }
    memmove(text, text + 1, length - 1);
    text[length - 1] = '\0';
    return text;
}

bool parse_filename(char **name)
{
    if (peek_code() != FILENAME) {
        return fail(ERR_EXPECT_FILENAME);
    }
    *name = take().text;
    return true;
}

bool parse_opt_count(int *count)
{
    // -1 stands for a count left out, and the command chooses its own default. A count may be a
    // whole expression, such as 2*8.
    if (is_end_code(peek_code())) {
        *count = -1;
        return true;
    }
    return parse_expression(count);
}

// A count from 0 up that fits an int: one that wrapped or is negative is
// refused, never cut short.
bool parse_opt_exact_count(int *count)
{
    if (is_end_code(peek_code())) {
        *count = -1;
        return true;
    }
    // Clears the note of earlier numbers, so that the test below speaks of this expression alone.
    // A count of $100000001 would otherwise pass as 1.
    P.wrapped = false;
    if (!parse_expression(count)) {
        return false;
    }
    return (P.wrapped || *count < 0) ? fail(ERR_NUMBER_RANGE) : true;
}

// --- assembly

// A number written in hexadecimal with more than two digits, "$0010" or
// "0010": the Z80's word operands are written so, and a word below 256
// keeps its word form.
bool is_written_as_word(const MonToken &t)
{
    if (t.code == H_NUMBER) {
        return t.digits > 2;
    }
    // A guess is hexadecimal only while the default radix is hex; with decimal set, the leading
    // zeros of "0010" say nothing about its width.
    bool guess = t.code == D_NUMBER_GUESS || t.code == O_NUMBER_GUESS || t.code == B_NUMBER_GUESS;
    return guess && mon_default_radix == MON_RADIX_HEX && t.digits > 2;
}

bool parse_asm_operand_number(int *value, bool *word = nullptr)
{
    if (word) {
        *word = false;
    }
    // A label leaves *word false; parse_asm_operand treats its address as a word by itself where
    // that matters.
    if (peek_code() == LABEL) {
        int location = 0;
        if (!parse_label_location(&location)) {
            return false;
        }
        *value = location;
        return true;
    }
    // Has to look at the token before parse_number consumes it, because the count of digits is
    // lost with it.
    if (word && is_number_code(peek_code())) {
        *word = is_written_as_word(peek());
    }
    return parse_number(value);
}

// On the Z80 a word operand below 256 written as a word is one.
bool z80_word(bool word) { return word && mon_current_cpu.type_id == MON_CPU_Z80; }

bool asm_number_starts(int code) { return is_number_code(code) || code == LABEL; }

int reg_mode(int code)
{
    // Mode numbers for a register written alone. They go into the operand from bit 16 up, so they
    // must agree with the numbers the assembler uses. The accumulator is not listed:
    // parse_asm_operand handles it earlier as mode 1.
    static const struct {
        int code;
        int mode;
    } modes[] = {
        {REG_B, 19}, {REG_C, 20}, {REG_D, 21}, {REG_E, 22}, {REG_H, 23}, {REG_IXH, 24}, {REG_IYH, 25},
        {REG_L, 26}, {REG_IXL, 27}, {REG_IYL, 28}, {REG_AF, 29}, {REG_BC, 30}, {REG_DE, 31},
        {REG_HL, 32}, {REG_IX, 33}, {REG_IY, 34}, {REG_SP, 35},
    };
    for (const auto &m : modes) {
        if (m.code == code) {
            return m.mode;
        }
    }
    return -1;
}

int reg_indirect_mode(int code)
{
    // Mode numbers for a register pair in parentheses. A result of -1 tells the caller that a
    // number or a label should follow the parenthesis instead.
    switch (code) {
    case REG_BC:
        return 36;
    case REG_DE:
        return 37;
    case REG_HL:
        return 38;
    case REG_IX:
        return 39;
    case REG_IY:
        return 40;
    case REG_SP:
        return 41;
    default:
        return -1;
    }
}

// "+d" or "-d" after IX or IY: the displacement as a 16-bit value, its
// range checked by the assembler.
bool parse_asm_displacement(int index, int *mode, int *value)
{
    int sign = peek_code();
    // Without a sign nothing is consumed and *mode keeps the caller's 0, which parse_asm_operand
    // reads as "no displacement".
    if (sign != '+' && sign != '-') {
        return true;
    }
    drop();
    // The sign is applied in unsigned arithmetic and the operand later keeps 16 bits: "-5" arrives
    // at the assembler as $fffb.
    int d = 0;
    if (!parse_asm_operand_number(&d)) {
        return fail(ERR_ILLEGAL_INPUT);
    }
    *value = sign == '-' ? static_cast<int>(0u - static_cast<unsigned>(d)) : d;
    *mode = index == REG_IX ? ASM_ADDR_MODE_IX_DISP : ASM_ADDR_MODE_IY_DISP;
    return true;
}

// ",r" or ",#n" after "(IX+d)": LD (IX+d),r and the indexed bit group's
// forms that copy the result into r; LD (IX+d),#n.
bool parse_asm_index_tail(int index, int *mode, int *immediate)
{
    // Consumes the comma that the caller has only peeked at.
    drop();
    bool ix = index == REG_IX;
    if (peek_code() == ARG_IMMEDIATE) {
        drop();
        int n = 0;
        if (!parse_asm_operand_number(&n)) {
            return false;
        }
        // a word has no such form
        *mode = n < 0x100 ? (ix ? ASM_ADDR_MODE_IX_DISP_IMM : ASM_ADDR_MODE_IY_DISP_IMM) : ASM_ADDR_MODE_Z80_UNUSED;
        *immediate = n & 0xff;
        return true;
    }
    // The order is that of the Z80's three-bit register codes, as the position is added to the
    // base mode: B is 0, L is 5 and A is 7. Code 6 means memory at HL and not a register, so its
    // place holds -1, which no token equals.
    static const int registers[] = {REG_B, REG_C, REG_D, REG_E, REG_H, REG_L, -1, REG_A};
    int code = peek_code();
    for (int r = 0; r < 8; r++) {
        if (registers[r] == code) {
            drop();
            *mode = (ix ? ASM_ADDR_MODE_IX_DISP_REG : ASM_ADDR_MODE_IY_DISP_REG) + r;
            return true;
        }
    }
    return fail(ERR_ILLEGAL_INPUT);
}

// Packs the operand into one int: the value in the low 16 bits, the addressing mode from bit 16
// up, and the second number of the "(IX+d),#n" forms at ASM_OPERAND_IMM_SHIFT. "$1234,X" is mode 7
// and becomes $71234; "($20),Y" is mode 11 and becomes $b0020.
bool parse_asm_operand(int *operand)
{
    int code = peek_code();
    int mode = 0;
    int value = 0;
    int immediate = 0;
    // An instruction without an operand is mode 0. The token stays unread, for the caller checks
    // what ends the instruction.
    if (code == TRAIL || code == INST_SEP || code == TOK_END) {
        mode = 0;
    } else if (code == REG_A) {
        drop();
        mode = 1;
    } else if (code == ARG_IMMEDIATE) {
        drop();
        bool word = false;
        if (!parse_asm_operand_number(&value, &word)) {
            return false;
        }
        // Mode 2 is the byte and mode 18 the word: "#$12" gives 2 and "#$1234" gives 18. On the
        // Z80 "#$0012" gives 18 too, since it was written as a word.
        mode = (value < 0x100 && !z80_word(word)) ? 2 : 18;
    } else if (asm_number_starts(code)) {
        // a label names an address, which on the Z80 is a word
        bool word = code == LABEL;
        bool written_as_word = false;
        parse_asm_operand_number(&value, &written_as_word);
        // Chooses between the short and the long form of an address: "$12" gives mode 3 and
        // "$1234" mode 6. "$0012" is still short on the 6502 but long on the Z80, as is a label
        // there even when its address is below 256.
        bool zero_page = value < 0x100 && !z80_word(word || written_as_word);
        if (peek_code() == COMMA) {
            drop();
            int index = peek_code();
            if (index == REG_X) {
                mode = zero_page ? 4 : 7;
            } else if (index == REG_Y) {
                mode = zero_page ? 5 : 8;
            } else {
                return fail(ERR_ILLEGAL_INPUT);
            }
            drop();
        } else {
            mode = zero_page ? 3 : 6;
        }
    } else if (code == L_PAREN) {
        drop();
        int inner = peek_code();
        // A register behind the parenthesis leads to the register forms; anything else has to be a
        // number or a label.
        int indirect = reg_indirect_mode(inner);
        if (indirect >= 0) {
            drop();
            bool index = inner == REG_IX || inner == REG_IY;
            // mode is still 0 at this point, so it shows afterwards whether a displacement was
            // written.
            if (index && !parse_asm_displacement(inner, &mode, &value)) {
                return false;
            }
            if (peek_code() != R_PAREN) {
                return fail(ERR_ILLEGAL_INPUT);
            }
            drop();
            // "(IX)" without a displacement is the plain indirect form; with one, the mode set by
            // parse_asm_displacement stays.
            if (!index || mode == 0) {
                mode = indirect;
            }
            // Applies with or without a displacement: "(IX),B" takes the same form as "(IX+0),B",
            // because value is still 0.
            if (index && peek_code() == COMMA && !parse_asm_index_tail(inner, &mode, &immediate)) {
                return false;
            }
        } else {
            if (!parse_asm_operand_number(&value)) {
                return fail(ERR_ILLEGAL_INPUT);
            }
            int next = peek_code();
            // A comma inside the parentheses allows one form only, "($20,X)", which is mode 10.
            if (next == COMMA) {
                drop();
                if (peek_code() != REG_X) {
                    return fail(ERR_ILLEGAL_INPUT);
                }
                drop();
                if (peek_code() != R_PAREN) {
                    return fail(ERR_ILLEGAL_INPUT);
                }
                drop();
                mode = 10;
            } else if (next == R_PAREN) {
                drop();
                // What follows the closing parenthesis selects the mode: nothing gives 9, ",Y" the
                // indexed form of the 6502, and ",A", ",HL", ",IX" and ",IY" the forms in which
                // the Z80 names a register after an address.
                if (peek_code() == COMMA) {
                    drop();
                    switch (peek_code()) {
                    case REG_Y:
                        mode = 11;
                        break;
                    case REG_A:
                        mode = 13;
                        break;
                    case REG_HL:
                        mode = 14;
                        break;
                    case REG_IX:
                        mode = 15;
                        break;
                    case REG_IY:
                        mode = 16;
                        break;
                    default:
                        return fail(ERR_ILLEGAL_INPUT);
                    }
                    drop();
                } else {
                    mode = 9;
                }
            } else {
                return fail(ERR_ILLEGAL_INPUT);
            }
        }
    } else if (reg_mode(code) >= 0) {
        mode = reg_mode(code);
        drop();
    } else {
        return fail(ERR_ILLEGAL_INPUT);
    }
    *operand = static_cast<int>((static_cast<unsigned>(immediate) << ASM_OPERAND_IMM_SHIFT)
                                | (static_cast<unsigned>(mode) << 16) | (static_cast<unsigned>(value) & 0xffff));
    return true;
}

bool parse_asm_instruction(void)
{
    if (peek_code() != OPCODE) {
        return fail(ERR_ILLEGAL_INPUT);
    }
    // The mnemonic's text belongs to this rule from here on and is freed on both ways out. The
    // operand is parsed completely before the assembler is called, so a malformed operand writes
    // nothing.
    MonToken op = take();
    int operand = 0;
    if (!parse_asm_operand(&operand)) {
        mem_free(op.text);
        return false;
    }
    if (mon_current_cpu.assemble) {
        mon_current_cpu.assemble(op.text, operand);
    }
    mem_free(op.text);
    return true;
}

// --- commands

enum CommandResult { CMD_OK, CMD_STOP_LINE, CMD_FAILED };

bool expect_end(void)
{
    int code = peek_code();
    // A separator or the line's trail is consumed so that the next command can begin. TOK_END
    // stays waiting instead: parse_line must still see it to end its loop.
    if (code == CMD_SEP || code == TRAIL) {
        drop();
        return true;
    }
    if (code == TOK_END) {
        return true;
    }
    return fail(ERR_EXPECT_END_CMD);
}

bool run_with_data(void (*action)(uint32_t, uint32_t), uint32_t start, uint32_t end)
{
    // An overflowing list counts as handled, because mon_data_check has already told the user;
    // returning false would print a syntax error on top of it.
    if (!mon_data_check()) {
        return true;
    }
    action(start, end);
    // Leaves the list empty for the next command, whatever the action did with it.
    mon_data_clear();
    return true;
}

bool cmd_checkpoint_add(int trace, int load, int store, int temporary)
{
    uint32_t start = 0;
    uint32_t end = 0;
    if (!parse_address(&start) || !parse_opt_address(&end)) {
        return false;
    }
    // Checks the rest of the command before anything is set, so a line with stray words leaves no
    // checkpoint behind.
    if (!is_end_code(peek_code()) && peek_code() != IF) {
        return fail(ERR_EXPECT_END_CMD);
    }
    if (peek_code() == IF) {
        // Only a plain breakpoint takes a condition on the same line; trace, watch and until
        // refuse the "if".
        if (trace || load || store || temporary) {
            return fail(ERR_EXPECT_END_CMD);
        }
        drop();
        MonitorConditionNode *condition = parse_condition();
        if (!condition) {
            return false;
        }
        // The condition must end the command. It is freed here on a failure, as no checkpoint has
        // taken it yet; further down it is handed over together with the number of the new
        // checkpoint.
        if (!is_end_code(peek_code())) {
            mon_condition_free(condition);
            return fail(ERR_EXPECT_END_CMD);
        }
        int number = mon_checkpoint_command_add(start, end, 0, 0, 0, 0);
        mon_checkpoint_set_condition(number, condition);
        return true;
    }
    mon_checkpoint_command_add(start, end, trace, load, store, temporary);
    return true;
}

// Common rule of the commands with an optional range. Zero and positive formats go to
// mon_memory_display, while the negative ones are private to this parser: -1 disassembles, -2
// draws characters, -3 draws sprites.
bool cmd_range_display(int format)
{
    uint32_t start = MON_NO_ADDRESS;
    uint32_t end = MON_NO_ADDRESS;
    if (address_starts(peek_code())) {
        if (!parse_address(&start) || !parse_opt_address(&end)) {
            return false;
        }
    }
    // Nothing is shown until the command is known to be complete.
    if (!is_end_code(peek_code())) {
        return fail(ERR_EXPECT_END_CMD);
    }
    switch (format) {
    case -1:
        mon_disasm_command(start, end);
        break;
    case -2:
        mon_memchar_display(start, end, 8, 8);
        break;
    case -3:
        mon_memchar_display(start, end, 24, 21);
        break;
    default:
        mon_memory_display(format, start, end);
        break;
    }
    return true;
}

bool cmd_assemble(void)
{
    uint32_t address = 0;
    bool is_number = false;
    if (!parse_address(&address, &is_number)) {
        return false;
    }
    // Must run before the next token is read: it switches the lexer to assembly lines, and a
    // mnemonic read ahead of that would come out as something else.
    mon_start_assemble_mode(address);
    if (is_number) {
        mon_lex_new_command = 1;
    }
    // With an address alone the assembly mode stays on, and the lines that follow are taken by the
    // first branch of parse_line.
    if (peek_code() == TRAIL || peek_code() == TOK_END) {
        return true;
    }
    int count = 0;
    bool separated = false;
    for (;;) {
        // Each instruction is assembled as soon as it is parsed. An error in the second one of a
        // line therefore leaves the first one in memory.
        if (!parse_asm_instruction()) {
            return false;
        }
        count++;
        if (peek_code() != INST_SEP) {
            break;
        }
        drop();
        // Remembers a separator even when no instruction follows it, so a line with one
        // instruction and a closing separator also counts as complete in itself.
        separated = true;
        if (peek_code() == TRAIL || peek_code() == TOK_END) {
            break;
        }
    }
    if (peek_code() != TRAIL && peek_code() != TOK_END) {
        return fail(ERR_ILLEGAL_INPUT);
    }
    // Several instructions on the line mean the job is done and assembly mode ends. After a single
    // one it stays on, so the user can continue on the next line.
    if (count > 1 || separated) {
        mon_asm_mode = 0;
    }
    return true;
}

bool cmd_registers(void)
{
    if (is_end_code(peek_code())) {
        if (mon_current_cpu.print_registers) {
            mon_current_cpu.print_registers(mon_default_memspace);
        }
        return true;
    }
    // Assignments take effect one by one: if the third is malformed, the first two registers are
    // already changed. The loop ends at the first token that is no REG_ASGN_SEP, and the caller
    // checks that token.
    for (;;) {
        int reg = 0;
        int value = 0;
        if (!parse_register(&reg)) {
            return false;
        }
        if (peek_code() != EQUALS) {
            return fail(ERR_EXPECT_END_CMD);
        }
        drop();
        if (!parse_number(&value)) {
            return false;
        }
        // A register without a memspace belongs to the default one, as in register_value.
        int memspace = reg >> 16 ? reg >> 16 : mon_default_memspace;
        if (mon_current_cpu.set_register) {
            mon_current_cpu.set_register(memspace, reg & 0xffff, value & 0xffff);
        }
        if (peek_code() != REG_ASGN_SEP) {
            return true;
        }
        drop();
    }
}

CommandResult parse_command(void)
{
    int code = peek_code();
    if (code == BAD_CMD) {
        drop();
        fail(ERR_BAD_CMD);
        return CMD_FAILED;
    }
    // The codes of prefixed numbers lie below CONVERT_OP, the first token that can begin a
    // command. Other tokens that start no command fall through to the default case of the switch.
    if (code < CONVERT_OP || code == TRAIL || code == TOK_END) {
        fail(ERR_ILLEGAL_INPUT);
        return CMD_FAILED;
    }
    drop();
    bool ok = true;
    uint32_t a1 = 0, a2 = 0, a3 = 0;
    int n1 = 0, n2 = 0;
    // Holds the one string a command may take. It is freed behind the switch, so a function called
    // with it has to copy what it wants to keep, and a case should leave by break rather than
    // return.
    char *text = nullptr;
    switch (code) {
    case CONVERT_OP:
        ok = parse_expression(&n1);
        // Checks the end before acting, so "~ 5 x" prints only the error. Commands without this
        // test act first and have their end checked behind the switch.
        if (ok && (ok = is_end_code(peek_code()) ? true : fail(ERR_EXPECT_END_CMD))) {
            mon_convert_command(n1);
        }
        break;
    case CMD_ENTER_DATA:
        ok = parse_address(&a1) && parse_data_list();
        if (ok && (ok = is_end_code(peek_code()) ? true : fail(ERR_EXPECT_END_CMD))) {
            // The missing end address makes mon_fill take its length from the data list.
            run_with_data(mon_fill, a1, MON_NO_ADDRESS);
        }
        break;
    case CMD_DISK:
    case CMD_CHDIR:
    case CMD_KEYBUF:
    case CMD_HELP:
        // These commands take the rest of the line as one text. Only help may do without it; text
        // is then null and the whole command list is printed.
        if (peek_code() == R_O_L) {
            text = take().text;
        } else if (code != CMD_HELP) {
            ok = fail(ERR_EXPECT_END_CMD);
            break;
        }
        if (code == CMD_DISK) {
            mon_disk_command(text);
        } else if (code == CMD_CHDIR) {
            mon_chdir(text);
        } else if (code == CMD_KEYBUF) {
            // unquote works in place and returns the pointer it was given, so text can still be
            // freed below.
            kbdbuf_feed_cmdline(unquote(text));
        } else {
            mon_print_help(text);
        }
        break;
    case CMD_ASSEMBLE:
        ok = cmd_assemble();
        break;
    case CMD_ADD_LABEL:
        ok = parse_address(&a1);
        if (ok && peek_code() != LABEL) {
            ok = fail(ERR_EXPECT_END_CMD);
        }
        if (ok) {
            text = take().text;
            mon_label_add(a1, text);
        }
        break;
    case CMD_BANK: {
        int memspace = parse_opt_memspace();
        if (peek_code() == BANKNAME) {
            text = take().text;
        }
        mon_bank_command(memspace, text);
        break;
    }
    case CMD_BLOAD:
    case CMD_LOAD:
        ok = parse_filename(&text) && parse_expression(&n1) && parse_opt_address(&a1);
        if (ok && (ok = is_end_code(peek_code()) ? true : fail(ERR_EXPECT_END_CMD))) {
            mon_load(text, n1, a1, code == CMD_BLOAD);
        }
        break;
    case CMD_BLOCK_READ:
        ok = parse_expression(&n1) && parse_expression(&n2) && parse_opt_address(&a1);
        if (ok) {
            mon_block_command(0, n1, n2, a1);
        }
        break;
    case CMD_BLOCK_WRITE:
        ok = parse_expression(&n1) && parse_expression(&n2) && parse_address(&a1);
        if (ok) {
            mon_block_command(1, n1, n2, a1);
        }
        break;
    case CMD_BREAK:
        if (is_end_code(peek_code())) {
            mon_checkpoints_list();
        } else {
            ok = cmd_checkpoint_add(0, 0, 0, 0);
        }
        break;
    case CMD_BSAVE:
    case CMD_SAVE:
        ok = parse_filename(&text) && parse_expression(&n1) && parse_address(&a1) && parse_address(&a2);
        if (ok) {
            mon_save(text, n1, a1, a2, code == CMD_BSAVE);
        }
        break;
    case CMD_COMMAND:
        ok = parse_checknum(&n1);
        if (ok && peek_code() != STRING) {
            ok = fail(ERR_EXPECT_STRING);
        }
        if (ok) {
            // The string is passed on directly and not stored in text, so the release behind the
            // switch does not touch it: the checkpoint takes it over.
            mon_checkpoint_set_command(n1, take().text);
        }
        break;
    case CMD_COMPARE:
    case CMD_MOVE:
        ok = parse_address(&a1) && parse_address(&a2) && parse_address(&a3);
        if (ok) {
            (code == CMD_COMPARE ? mon_compare : mon_move)(a1, a2, a3);
        }
        break;
    case CMD_CONDITION: {
        ok = parse_checknum(&n1);
        if (ok && peek_code() != IF) {
            ok = fail(ERR_EXPECT_END_CMD);
        }
        if (!ok) {
            break;
        }
        drop();
        MonitorConditionNode *condition = parse_condition();
        if (!condition) {
            ok = false;
            break;
        }
        // The tree is handed over here and no longer belongs to the parser.
        mon_checkpoint_set_condition(n1, condition);
        break;
    }
    case CMD_CPU:
        if (peek_code() != CPUTYPE) {
            ok = fail(ERR_EXPECT_END_CMD);
            break;
        }
        text = take().text;
        mon_cpu_command(text);
        break;
    case CMD_DISASSEMBLE:
        ok = cmd_range_display(-1);
        break;
    case CMD_DELETE:
        if (is_end_code(peek_code())) {
            // -1 stands for a delete without a number.
            mon_checkpoint_delete(-1);
        } else if ((ok = parse_checknum(&n1))) {
            mon_checkpoint_delete(n1);
        }
        break;
    case CMD_DEL_LABEL: {
        int memspace = parse_opt_memspace();
        if (peek_code() != LABEL) {
            ok = fail(ERR_EXPECT_END_CMD);
            break;
        }
        text = take().text;
        mon_label_remove(memspace, text);
        break;
    }
    case CMD_DEVICE: {
        int memspace = parse_opt_memspace();
        // Unlike other commands, this one cannot fall back on the default memspace, since it is
        // the command that sets it.
        if (memspace == 0) {
            ok = fail(ERR_EXPECT_END_CMD);
            break;
        }
        mon_device_command(memspace);
        break;
    }
    case CMD_CHECKPT_OFF:
    case CMD_CHECKPT_ON:
        if ((ok = parse_checknum(&n1))) {
            mon_checkpoint_switch(code == CMD_CHECKPT_ON, n1);
        }
        break;
    case CMD_DUMP:
    case CMD_UNDUMP:
        if ((ok = parse_filename(&text))) {
            // a snapshot that cannot be written or read is said so
            if (code == CMD_DUMP) {
                if (machine_write_snapshot(text, 0, 0, 0) < 0) {
                    mon_printf("Cannot write snapshot `%s'.\n", text);
                }
            } else if (machine_read_snapshot(text, 0) < 0) {
                mon_printf("Cannot read snapshot `%s'.\n", text);
            }
        }
        break;
    case CMD_EXIT:
    case CMD_QUIT:
        // 1 leaves the monitor and 2 quits the program.
        mon_exit_flag = (code == CMD_EXIT) ? 1 : 2;
        // Ends the whole line, so commands behind the separator are not run. Returning directly is
        // fine here because text is still null.
        return CMD_STOP_LINE;
    case CMD_FILL:
    case CMD_HUNT:
        ok = parse_address(&a1) && parse_address(&a2) && parse_data_list();
        if (ok && (ok = is_end_code(peek_code()) ? true : fail(ERR_EXPECT_END_CMD))) {
            run_with_data(code == CMD_FILL ? mon_fill : mon_hunt, a1, a2);
        }
        break;
    case CMD_GOTO:
        if ((ok = parse_address(&a1))) {
            mon_goto_command(a1);
        }
        break;
    case CMD_TEXT_DISPLAY:
        ok = cmd_range_display(MON_FORMAT_CHAR);
        break;
    case CMD_IGNORE:
        ok = parse_checknum(&n1) && parse_opt_exact_count(&n2);
        if (ok) {
            // A count left out arrives as -1 and becomes 1, while a written 0 stays 0.
            mon_checkpoint_ignore(n1, n2 < 0 ? 1 : n2);
        }
        break;
    case CMD_IO:
        mon_io_command();
        break;
    case CMD_LOAD_LABELS:
    case CMD_SAVE_LABELS: {
        int memspace = parse_opt_memspace();
        if ((ok = parse_filename(&text))) {
            if (code == CMD_LOAD_LABELS) {
                // Labels are loaded by playing the file back, through the same request the
                // playback command makes.
                mon_playback_request(text);
            } else {
                mon_save_labels(memspace, text);
            }
        }
        break;
    }
    case CMD_SHOW_LABELS:
        mon_labels_show(parse_opt_memspace());
        break;
    case CMD_MEM_DISPLAY: {
        // A radix written in the command holds for this display only; the default is left
        // unchanged.
        int format = mon_default_radix;
        if (peek_code() == RADIX_TYPE) {
            format = take().value;
        }
        ok = cmd_range_display(format);
        break;
    }
    case CMD_CHAR_DISPLAY:
        ok = cmd_range_display(-2);
        break;
    case CMD_SPRITE_DISPLAY:
        ok = cmd_range_display(-3);
        break;
    case CMD_NEXT:
    case CMD_STEP:
        if ((ok = parse_opt_count(&n1))) {
            mon_step_command(n1, code == CMD_NEXT);
        }
        break;
    case CMD_RETURN:
        mon_return_command();
        break;
    case CMD_PLAYBACK:
        if ((ok = parse_filename(&text))) {
            mon_playback_request(text);
        }
        break;
    case CMD_PRINT:
        if ((ok = parse_expression(&n1))) {
            mon_printf("\t%d\n", n1);
        }
        break;
    case CMD_RADIX:
        // 0 tells the command that no radix was given.
        mon_radix_command(peek_code() == RADIX_TYPE ? take().value : 0);
        break;
    case CMD_RECORD:
        if ((ok = parse_filename(&text))) {
            mon_record_start(text);
        }
        break;
    case CMD_STOP:
        mon_record_stop();
        break;
    case CMD_REGISTERS:
        ok = cmd_registers();
        break;
    case CMD_SCREEN:
        mon_screen_command();
        break;
    case CMD_SIDEFX:
        // -1 tells the command that no argument was given.
        mon_sidefx_command(peek_code() == TOGGLE ? take().value : -1);
        break;
    case CMD_TRACE:
    case CMD_UNTIL:
        if (is_end_code(peek_code())) {
            mon_checkpoints_list();
        } else {
            ok = cmd_checkpoint_add(code == CMD_TRACE, 0, 0, code == CMD_UNTIL);
        }
        break;
    case CMD_WATCH: {
        int op = 2;
        if (peek_code() == MEM_OP) {
            op = take().value;
        }
        if (is_end_code(peek_code())) {
            mon_checkpoints_list();
        } else {
            // op selects the accesses to watch: 0 is load only, 1 is store only, and 2, the value
            // when none is written, sets both flags.
            ok = cmd_checkpoint_add(0, op != 1, op != 0, 0);
        }
        break;
    }
    default:
        ok = fail(ERR_ILLEGAL_INPUT);
        break;
    }
    mem_free(text);
    // A failed rule skips the check of the end, since its error is already recorded. For a command
    // that has run, stray words behind it make the line fail, yet what the command did stays done.
    if (!ok || !expect_end()) {
        return CMD_FAILED;
    }
    return CMD_OK;
}

// --- lines

int parse_line(void)
{
    // Drops the state of the previous line without freeing anything; mon_run_command_line has
    // already released a token left waiting.
    P = Parser{};
    // In assembly mode a line is one instruction and nothing else: no command word is recognized
    // and a separator is refused. An empty line switches back to commands.
    if (mon_asm_mode) {
        int code = peek_code();
        if (code == TRAIL || code == TOK_END) {
            drop();
            mon_asm_mode = 0;
            mon_lex_new_command = 1;
            return 0;
        }
        if (!parse_asm_instruction()) {
            return P.error;
        }
        if (peek_code() != TRAIL && peek_code() != TOK_END) {
            fail(ERR_ILLEGAL_INPUT);
            return P.error;
        }
        drop();
        return 0;
    }
    if (peek_code() == TRAIL) {
        drop();
        mon_lex_new_command = 1;
        return 0;
    }
    // Runs the commands of the line in order; expect_end has consumed the separator between them.
    // The first failure ends the line, and the commands before it keep their effect.
    for (;;) {
        int code = peek_code();
        if (code == TOK_END || code == TRAIL) {
            return 0;
        }
        CommandResult result = parse_command();
        if (result == CMD_FAILED) {
            // Makes sure a failure never returns 0, which the caller would take for success.
            return P.error ? P.error : ERR_ILLEGAL_INPUT;
        }
        if (result == CMD_STOP_LINE) {
            return 0;
        }
    }
}

const char *error_text(int code)
{
    // The messages bring their own line break, because mon_run_command_line prints the faulty line
    // beneath them.
    switch (code) {
    case ERR_RANGE_BAD_START:
        return "Bad first address in range:\n";
    case ERR_RANGE_BAD_END:
        return "Bad second address in range:\n";
    case ERR_BAD_CMD:
        return "Bad command:\n";
    case ERR_EXPECT_CHECKNUM:
        return "Checkpoint number expected:\n";
    case ERR_EXPECT_END_CMD:
        return "Unexpected token:\n";
    case ERR_MISSING_CLOSE_PAREN:
        return "')' expected:\n";
    case ERR_INCOMPLETE_COMPARE_OP:
        return "Compare operation missing an operand:\n";
    case ERR_EXPECT_FILENAME:
        return "Expecting a filename:\n";
    case ERR_ADDR_TOO_BIG:
        return "Address too large:\n";
    case ERR_IMM_TOO_BIG:
        return "Immediate argument too large:\n";
    case ERR_EXPECT_STRING:
        return "Expecting a string.\n";
    case ERR_UNDEFINED_LABEL:
        return "Found an undefined label.\n";
    case ERR_NUMBER_RANGE:
        return "Number out of range:\n";
    default:
        return "Wrong syntax:\n";
    }
}

// The next line starts a new command, outside quotes and the assembler.
void restart_lexer(void)
{
    mon_lex_new_command = 1;
    mon_lex_assemble_command = 0;
    mon_lex_in_quotes = 0;
    mon_lex_operand_prefix = 0;
}

} // namespace

void mon_run_command_line(const char *line)
{
    size_t length = strlen(line);
    // Three bytes more than the text: the newline and the two NUL characters the lexer needs at
    // the end of its buffer. The line "d" thus takes four bytes.
    char *buffer = static_cast<char *>(mem_alloc(length + 3));
    memcpy(buffer, line, length);
    buffer[length] = '\n';
    buffer[length + 1] = '\0';
    buffer[length + 2] = '\0';
    mon_lexer_set_buffer(buffer);

    int error = parse_line();
    // A line can end with a token read ahead but not consumed, after an error or after "x". Its
    // text would be lost when the next line resets the parser.
    if (P.have) {
        mem_free(P.tok.text);
        P.tok.text = nullptr;
        P.have = false;
    }
    if (error) {
        // These three errors come from ordinary typing and appear on the console only; the others
        // also leave a note on standard error.
        if (error != ERR_BAD_CMD && error != ERR_ADDR_TOO_BIG && error != ERR_UNDEFINED_LABEL) {
            fprintf(stderr, "ERR:%s\n", "parse error");
        }
        mon_printf("ERROR -- %s", error_text(error));
        mon_printf("  %s\n", line);
        // Moves the caret under the start of the last token read. The two blanks in front of it
        // match the indent of the line printed above.
        for (int i = 0; i < mon_lex_last_start; i++) {
            mon_printf(" ");
        }
        mon_printf("  ^\n");
        // An error leaves assembly mode, puts the lexer back to the start of a command and empties
        // a half-collected data list, so nothing of the failed line reaches the next one.
        mon_asm_mode = 0;
        restart_lexer();
        mon_data_clear();
    } else if (!mon_lex_new_command) {
        // the parser stopped inside the line (x, quit): the next line starts afresh
        restart_lexer();
    }
    // Detaches the lexer before the buffer is freed, so that it keeps no pointer into released
    // memory.
    mon_lexer_set_buffer(nullptr);
    mem_free(buffer);
}
