/*
 * The command lexer, written by hand: each state has its rules, the longest
 * match wins and equal lengths go to the rule listed first.
 *
 * --- helpers     character classes, numbers
 * --- states      one function per scanner state
 * --- Z80 shapes  mnemonics that carry their operands
 * --- driver      new-command handling, blanks, the line end
 */
#include "monitor/mon-lexer.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "core/lib.h"
#include "monitor/mon-parser.h"
#include "monitor/mon-state.h"

// Cuts the text given to mon_lexer_set_buffer into tokens, one for each call of mon_lexer_next.
// The driver skips blanks, handles line ends and quotes, and passes the rest to the scan function
// of the current mon_lex_state. Most scan functions collect candidates through offer, which keeps
// the longest, and several of them set the state for the token that follows. The state lives in
// globals and setting a new buffer does not reset it, so only one scan can run at a time. Token
// text is a heap copy that goes to the caller with the token.
int mon_lex_new_command = 1;
// Set when scan_command meets the assemble command. If assembly mode is on at the next new
// command, the column count then runs on instead of restarting at 0.
int mon_lex_assemble_command;
int mon_lex_in_quotes;
// Set after "(" or "#" in assembly and cleared by ")", ":" or the line end. It decides whether a
// lone A is the number 10 or the accumulator.
int mon_lex_operand_prefix;
int mon_lex_column;
// Column held before the last advance, while mon_lex_column is the one after it.
int mon_lex_last_start;
MonLexState mon_lex_state = LEX_ARG;

static const char *buf;
static size_t pos;

// Keeps the pointer without copying, so the buffer must stay alive and unchanged while tokens are
// drawn from it.
void mon_lexer_set_buffer(const char *buffer)
{
    buf = buffer;
    pos = 0;
}

// --- helpers

static bool is_blank(char c) { return c == ' ' || c == '\t'; }
static bool is_bin(char c) { return c == '0' || c == '1'; }
static bool is_oct(char c) { return c >= '0' && c <= '7'; }
static bool is_dec(char c) { return c >= '0' && c <= '9'; }
static bool is_hex(char c) { return isxdigit(static_cast<unsigned char>(c)) != 0; }
static bool is_alpha(char c) { return isalpha(static_cast<unsigned char>(c)) != 0; }

// Stops at the terminator whatever the predicate says, so a run cannot leave the buffer as long as
// the start lies within the string.
static size_t count_while(size_t at, bool (*pred)(char))
{
    size_t n = 0;
    while (buf[at + n] && pred(buf[at + n])) {
        n++;
    }
    return n;
}

// Reads digits in a radix, modulo 2^32 like all of the monitor's numbers;
// *wrapped tells a value that did not fit.
static int read_digits(const char *text, size_t length, int radix, int *wrapped)
{
    // 64 bits hold the intermediate result: the value is cut to 32 bits after each digit, so one
    // more multiplication by at most 16 cannot overflow.
    uint64_t value = 0;
    *wrapped = 0;
    for (size_t i = 0; i < length; i++) {
        char c = static_cast<char>(tolower(static_cast<unsigned char>(text[i])));
        // There is no check of the digit against the radix; match_number passes only characters
        // its own predicates accepted.
        int digit = (c >= 'a') ? c - 'a' + 10 : c - '0';
        value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
        if (value > 0xffffffffu) {
            *wrapped = 1;
            // Only the low 32 bits survive: nine hex digits 123456789 give 0x23456789 with wrapped
            // set.
            value &= 0xffffffffu;
        }
    }
    return static_cast<int>(static_cast<uint32_t>(value));
}

static char *copy_text(size_t at, size_t length)
{
    char *text = static_cast<char *>(mem_alloc(length + 1));
    memcpy(text, buf + at, length);
    text[length] = '\0';
    return text;
}

// The length of the longest number at pos, or 0; fills the token.
static size_t match_number(MonToken *t)
{
    const char c = buf[pos];
    // Length of each number form, indexed by the case labels of the switch below. Entry 0 stays 0
    // and means no match.
    size_t len[9] = {0};
    // An unprefixed binary guess must begin with 1, so 0101 is taken as an octal guess instead.
    if (c == '1') {
        len[1] = 1 + count_while(pos + 1, is_bin);
    }
    if (c == '%' && count_while(pos + 1, is_bin) > 0) {
        len[2] = 1 + count_while(pos + 1, is_bin);
    }
    if (c == '&' && count_while(pos + 1, is_oct) > 0) {
        len[3] = 1 + count_while(pos + 1, is_oct);
    }
    len[4] = count_while(pos, is_oct);
    if (c == '+' && count_while(pos + 1, is_dec) > 0) {
        len[5] = 1 + count_while(pos + 1, is_dec);
    }
    len[6] = count_while(pos, is_dec);
    if (c == '$' && count_while(pos + 1, is_hex) > 0) {
        len[7] = 1 + count_while(pos + 1, is_hex);
    }
    len[8] = count_while(pos, is_hex);
    int best = 0;
    for (int i = 1; i <= 8; i++) {
        // The strict comparison lets the lower index win a tie. 101 fits forms 1, 4, 6 and 8 at
        // length 3 and becomes a binary guess; 19 becomes a decimal guess and 1f a hex number.
        if (len[i] > len[best]) {
            best = i;
        }
    }
    if (best == 0) {
        return 0;
    }
    size_t n = len[best];
    t->text = nullptr;
    t->wrapped = 0;
    bool prefixed = best == 2 || best == 3 || best == 5 || best == 7;
    // Counts digits without the prefix character: $c000 has 4.
    t->digits = static_cast<int>(prefixed ? n - 1 : n);
    switch (best) {
    case 1:
        t->code = B_NUMBER_GUESS;
        // The guess forms hand over their text and set no value, because the digits alone do not
        // settle the radix. Forms with a prefix, and plain hex, are converted here.
        t->text = copy_text(pos, n);
        break;
    case 2:
        t->code = B_NUMBER;
        t->value = read_digits(buf + pos + 1, n - 1, 2, &t->wrapped);
        break;
    case 3:
        t->code = O_NUMBER;
        t->value = read_digits(buf + pos + 1, n - 1, 8, &t->wrapped);
        break;
    case 4:
        t->code = O_NUMBER_GUESS;
        t->text = copy_text(pos, n);
        break;
    case 5:
        t->code = D_NUMBER;
        t->value = read_digits(buf + pos + 1, n - 1, 10, &t->wrapped);
        break;
    case 6:
        t->code = D_NUMBER_GUESS;
        t->text = copy_text(pos, n);
        break;
    case 7:
        t->code = H_NUMBER;
        t->value = read_digits(buf + pos + 1, n - 1, 16, &t->wrapped);
        break;
    default:
        t->code = H_NUMBER;
        t->value = read_digits(buf + pos, n, 16, &t->wrapped);
        break;
    }
    return n;
}

static bool is_label_start(char c) { return is_alpha(c) || c == '_' || c == ':' || c == '?' || c == '@'; }
static bool is_label_char(char c) { return is_label_start(c) || is_dec(c); }

// The text keeps its leading dot, so a label is stored and compared as ".name". A dot followed by
// a digit is no label.
static size_t match_label(MonToken *t)
{
    if (buf[pos] != '.' || !is_label_start(buf[pos + 1])) {
        return 0;
    }
    size_t n = 2 + count_while(pos + 2, is_label_char);
    t->code = LABEL;
    t->text = copy_text(pos, n);
    return n;
}

static bool starts_with(const char *word) { return strncmp(buf + pos, word, strlen(word)) == 0; }

// The first hit is enough, as each prefix ends in its colon and none begins another.
static size_t match_memspace(MonToken *t)
{
    static const struct {
        const char *text;
        int code;
    } prefixes[] = {
        {"c:", MEM_COMP}, {"C:", MEM_COMP}, {"8:", MEM_DISK8}, {"9:", MEM_DISK9}, {"10:", MEM_DISK10}, {"11:", MEM_DISK11},
    };
    for (const auto &p : prefixes) {
        if (starts_with(p.text)) {
            t->code = p.code;
            return strlen(p.text);
        }
    }
    return 0;
}

// Keeps the longer of two candidates; the earlier rule wins a tie.
struct Candidate {
    size_t length = 0;
    MonToken token{};
};

// Takes over the text of the token: the loser's copy is freed, whether it is the new one or the
// old best. The token comes by reference, which lets callers write offer(best, match_label(&t),
// t): the match fills t before the body reads it, in whichever order the arguments are evaluated.
static void offer(Candidate &best, size_t length, const MonToken &t)
{
    if (length > best.length) {
        if (best.token.text) {
            mem_free(best.token.text);
        }
        best.length = length;
        best.token = t;
    } else if (t.text) {
        mem_free(t.text);
    }
}

// --- states

static size_t scan_argument(MonToken *out)
{
    Candidate best;
    MonToken t{};
    char c = buf[pos];
    // The flag sends the next call back to the command or assembly state, so several commands can
    // share a line.
    if (c == ';') {
        mon_lex_new_command = 1;
        *out = MonToken{CMD_SEP, 0, nullptr, 0};
        return 1;
    }
    static const struct {
        const char *word;
        int code;
        int value;
    } words[] = {
        {"on", TOGGLE, 1},   {"off", TOGGLE, 0},   {"toggle", TOGGLE, 2}, {"load", MEM_OP, 0},
        {"store", MEM_OP, 1}, {"if", IF, 0},       {".$", INPUT_SPEC, 1}, {".+", INPUT_SPEC, 2},
        {".%", INPUT_SPEC, 4}, {".&", INPUT_SPEC, 3}, {"D", RADIX_TYPE, 2}, {"H", RADIX_TYPE, 1},
        {"B", RADIX_TYPE, 4}, {"O", RADIX_TYPE, 3},
    };
    // Words compete with numbers by length. "D" alone ties with the hex digit and wins as the
    // earlier rule, while "D0" is longer as a number and becomes hex d0.
    for (const auto &w : words) {
        if (starts_with(w.word)) {
            offer(best, strlen(w.word), MonToken{w.code, w.value, nullptr, 0});
        }
    }
    t = {};
    // "10:" is three characters and beats the number "10", so a memory space prefix is not split.
    offer(best, match_memspace(&t), t);
    t = {};
    offer(best, match_label(&t), t);
    // The reset is needed because t still holds the pointer that best may have taken over. If the
    // number did not match, offer would see length 0 with that text and free it under best.
    t = {};
    offer(best, match_number(&t), t);
    if (best.length == 0) {
        return 0;
    }
    // The state changes only after the winner is known, and what follows "if" is then read by
    // scan_condition.
    if (best.token.code == IF) {
        mon_lex_state = LEX_COND;
    }
    *out = best.token;
    return best.length;
}

static size_t scan_condition(MonToken *out)
{
    Candidate best;
    static const char *registers[] = {".A", ".X", ".Y", ".PC", ".SP"};
    for (int i = 0; i < 5; i++) {
        if (starts_with(registers[i])) {
            offer(best, strlen(registers[i]), MonToken{REGISTER, i, nullptr, 0});
        }
    }
    static const char *operators[] = {"==", "!=", ">", "<", ">=", "<=", "&&", "||"};
    for (int i = 0; i < 8; i++) {
        if (starts_with(operators[i])) {
            // The value is the position in the list plus one, so the order of the operators is
            // part of the token's meaning. ">=" beats ">" by length although it is listed later.
            offer(best, strlen(operators[i]), MonToken{COMPARE_OP, i + 1, nullptr, 0});
        }
    }
    if (buf[pos] == '(') {
        offer(best, 1, MonToken{L_PAREN, 0, nullptr, 0});
    } else if (buf[pos] == ')') {
        offer(best, 1, MonToken{R_PAREN, 0, nullptr, 0});
    } else if (buf[pos] == ',') {
        offer(best, 1, MonToken{REG_ASGN_SEP, 0, nullptr, 0});
    }
    MonToken t{};
    offer(best, match_memspace(&t), t);
    t = {};
    offer(best, match_number(&t), t);
    if (best.length == 0) {
        return 0;
    }
    // A comma leads to register names. For "A=10,X=5" the states alternate: A is read as a
    // register, "=" switches to the condition state, which reads 10, and the comma switches back
    // for X.
    if (best.token.code == REG_ASGN_SEP) {
        mon_lex_state = LEX_REG;
    }
    *out = best.token;
    return best.length;
}

static size_t scan_register(MonToken *out)
{
    static const char *registers[] = {"A", "X", "Y", "PC", "SP"};
    Candidate best;
    for (int i = 0; i < 5; i++) {
        if (starts_with(registers[i])) {
            offer(best, strlen(registers[i]), MonToken{REGISTER, i, nullptr, 0});
        }
    }
    // The value after "=" is read in the condition state, since this one has no number rule.
    // Returning early loses nothing, as no register name starts with "=".
    if (buf[pos] == '=') {
        mon_lex_state = LEX_COND;
        *out = MonToken{EQUALS, 0, nullptr, 0};
        return 1;
    }
    if (best.length) {
        *out = best.token;
    }
    return best.length;
}

// The word must be given in upper case, since only the buffer side is folded. A text that ends
// early fails at its terminator.
static bool ieq(size_t at, const char *word)
{
    size_t n = strlen(word);
    for (size_t i = 0; i < n; i++) {
        if (!buf[at + i] || toupper(static_cast<unsigned char>(buf[at + i])) != word[i]) {
            return false;
        }
    }
    return true;
}

// --- Z80 shapes
//
// The Z80 mnemonics that carry their operands, as the opcode tables write
// them: exactly one blank after the mnemonic letters and none elsewhere.
// A shape is the mnemonic, a first operand, a comma and either a second
// operand ("LD A,B", "EX AF,AF'", "OUT (BC),B", "LD IXH,IXL") or nothing,
// when a number or an indexed operand follows ("LD A,", "JP NZ,",
// "BIT 7,", "LD (HL),"); and the two one-operand forms "RET cc" and
// "RST nn". An operand word is a register or condition name of one to
// three letters (one quote may follow it, as in AF') or a register pair in
// parentheses; it ends where no letter or digit follows, so "JP NZ,AB12"
// keeps its number.

static bool is_alnum(char c) { return is_alpha(c) || is_dec(c); }

// Letters of an operand word at p: 1 to 3 of them, not followed by a
// letter or digit; the length (with a trailing quote when allowed) or 0.
static size_t shape_word(size_t p, bool quote)
{
    size_t n = count_while(p, is_alpha);
    // A digit after the letters means a number such as AB12, not an operand word.
    if (n < 1 || n > 3 || is_dec(buf[p + n])) {
        return 0;
    }
    if (quote && buf[p + n] == '\'') {
        n++;
    }
    return n;
}

// "(BC)", "(HL)", "(SP)" and the like: two letters in parentheses.
static size_t shape_indirect(size_t p)
{
    // The tests run left to right and stop at the first mismatch, so a text ending after "(" is
    // not read beyond its terminator.
    if (buf[p] == '(' && is_alpha(buf[p + 1]) && is_alpha(buf[p + 2]) && buf[p + 3] == ')') {
        return 4;
    }
    return 0;
}

// A trailing quote is allowed only in the second operand, as in "EX AF,AF'".
static size_t shape_operand(size_t p, bool second)
{
    size_t n = shape_indirect(p);
    return n ? n : shape_word(p, second);
}

// Only blanks up to the end of the instruction.
static bool at_instruction_end(size_t p)
{
    while (is_blank(buf[p])) {
        p++;
    }
    return buf[p] == '\n' || buf[p] == ':' || buf[p] == '\0';
}

static bool is_condition(size_t p, size_t n)
{
    static const char *const conditions[] = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
    for (const char *c : conditions) {
        // The length must match exactly, so a longer word is not taken for the condition it starts
        // with, and an empty one fits nothing.
        if (strlen(c) == n && ieq(p, c)) {
            return true;
        }
    }
    return false;
}

static size_t match_z80_shape(void)
{
    if (mon_current_cpu.type_id != MON_CPU_Z80) {
        return 0; // "LDA 1,X" is a 6502 mnemonic and its operand
    }
    size_t letters = count_while(pos, is_alpha);
    // Exactly one space must follow the mnemonic. With a tab no shape applies and the plain
    // letters rule of scan_assembly takes the mnemonic alone.
    if (letters < 2 || letters > 4 || buf[pos + letters] != ' ') {
        return 0;
    }
    size_t p = pos + letters + 1;
    if (letters == 3 && (ieq(pos, "RET") || ieq(pos, "RST"))) {
        // RET needs a condition name, RST exactly two hex digits. "RST 38" gives 4 + 2 = 6
        // characters, while a bare "RET" has already left at the blank test and becomes a plain
        // opcode.
        size_t n = ieq(pos, "RET") ? count_while(p, is_alpha) : (is_hex(buf[p]) && is_hex(buf[p + 1]) ? 2 : 0);
        bool fits = ieq(pos, "RET") ? is_condition(p, n) : n == 2 && !is_alnum(buf[p + 2]);
        return fits && at_instruction_end(p + n) ? p + n - pos : 0;
    }
    // "BIT 7,", "RES 0,", "SET 3,": the bit number is the first operand
    // and a number or register follows the comma
    if (is_oct(buf[p]) && buf[p + 1] == ',') {
        // The comma belongs to the shape: "BIT 7," is 6 characters, and the operand after it is
        // scanned as a token of its own.
        return p + 2 - pos;
    }
    size_t first = shape_operand(p, false);
    if (first == 0 || buf[p + first] != ',') {
        return 0;
    }
    p += first + 1;
    // A second operand that is no word adds 0. "LD A,B" gives 6 characters, "LD A,10" gives 5 and
    // leaves the 10 to the next call.
    return p + shape_operand(p, true) - pos;
}

// A sign after "(IX" or "(IY", "(IX+10)" or "(IY-2)", is the
// displacement's: the number after it goes by the default radix.
static bool is_displacement_sign(void)
{
    if (buf[pos] != '+' && buf[pos] != '-') {
        return false;
    }
    size_t p = pos;
    // Blanks before the sign are passed over, so "(IX +10)" counts as well.
    while (p > 0 && is_blank(buf[p - 1])) {
        p--;
    }
    // The length test comes first, because the three characters before the sign may not exist near
    // the start of the buffer.
    if (p < 3 || buf[p - 3] != '(' || toupper(static_cast<unsigned char>(buf[p - 2])) != 'I') {
        return false;
    }
    char index = static_cast<char>(toupper(static_cast<unsigned char>(buf[p - 1])));
    return index == 'X' || index == 'Y';
}

static size_t scan_assembly(MonToken *out, bool *own_columns)
{
    Candidate best;
    // This must precede the number rule, which would take "+10" whole as a decimal number. The
    // sign goes out as its own character code and the digits follow as the next token.
    if (is_displacement_sign()) {
        *out = MonToken{buf[pos], 0, nullptr, 0};
        return 1;
    }
    size_t shape = match_z80_shape();
    if (shape) {
        offer(best, shape, MonToken{OPCODE, 0, copy_text(pos, shape), 0});
    }
    static const struct {
        const char *name;
        int code;
    } registers[] = {
        {"AF", REG_AF}, {"BC", REG_BC}, {"DE", REG_DE}, {"HL", REG_HL}, {"IXH", REG_IXH},
        {"IXL", REG_IXL}, {"IX", REG_IX}, {"IYH", REG_IYH}, {"IYL", REG_IYL}, {"IY", REG_IY}, {"SP", REG_SP},
    };
    // Registers are offered before the letters rule, so "BC" wins its tie as a register pair,
    // while "BCC" is longer as letters and becomes an opcode. "IXH" likewise beats "IX" by length.
    for (const auto &r : registers) {
        if (ieq(pos, r.name)) {
            offer(best, strlen(r.name), MonToken{r.code, 0, nullptr, 0});
        }
    }
    size_t letters = count_while(pos, is_alpha);
    // A single letter is left to the register and number rules. "ADC" is also three hex digits,
    // but the opcode is offered first and wins the tie.
    if (letters >= 2) {
        offer(best, letters, MonToken{OPCODE, 0, copy_text(pos, letters), 0});
    }
    if (ieq(pos, "A")) {
        // "A" alone up to the line end or ":" is the accumulator
        size_t p = pos + 1;
        // Only the character after any blanks is examined; the token itself stays one character
        // long.
        while (is_blank(buf[p])) {
            p++;
        }
        if (buf[p] == '\n' || buf[p] == ':' || buf[p] == '\0') {
            // After "#" or "(" a lone A is a hex digit, so "#A" yields the number 10, while "ASL
            // A" yields the accumulator.
            if (mon_lex_operand_prefix) {
                offer(best, 1, MonToken{H_NUMBER, 10, nullptr, 0});
            } else {
                offer(best, 1, MonToken{REG_A, 0, nullptr, 0});
            }
        }
    }
    static const struct {
        char name;
        int code;
    } singles[] = {
        {'B', REG_B}, {'C', REG_C}, {'D', REG_D}, {'E', REG_E}, {'H', REG_H}, {'L', REG_L}, {'X', REG_X}, {'Y', REG_Y},
    };
    // A one-letter register wins against the same single hex digit, but loses to a longer number:
    // "B" is a register, "B0" is hex b0.
    for (const auto &s : singles) {
        if (toupper(static_cast<unsigned char>(buf[pos])) == s.name) {
            offer(best, 1, MonToken{s.code, 0, nullptr, 0});
        }
    }
    switch (buf[pos]) {
    case ',':
        offer(best, 1, MonToken{COMMA, 0, nullptr, 0});
        break;
    case '(':
        offer(best, 1, MonToken{L_PAREN, 0, nullptr, 0});
        break;
    case ')':
        offer(best, 1, MonToken{R_PAREN, 0, nullptr, 0});
        break;
    case '#':
        offer(best, 1, MonToken{ARG_IMMEDIATE, 0, nullptr, 0});
        break;
    case ':':
        offer(best, 1, MonToken{INST_SEP, 0, nullptr, 0});
        break;
    default:
        break;
    }
    MonToken t{};
    offer(best, match_label(&t), t);
    t = {};
    offer(best, match_number(&t), t);
    if (best.length == 0) {
        return 0;
    }
    // The prefix flag follows the token that won, so it affects the tokens after this one only.
    switch (best.token.code) {
    case L_PAREN:
    case ARG_IMMEDIATE:
        mon_lex_operand_prefix = 1;
        break;
    case R_PAREN:
    case INST_SEP:
        mon_lex_operand_prefix = 0;
        *own_columns = true;
        break;
    default:
        break;
    }
    *out = best.token;
    return best.length;
}

// The three single-character commands that take their argument without a
// blank ("@$", ">c000 1", "~255") the way an abbreviation does.
static bool is_symbol_command(char c) { return c == '~' || c == '>' || c == '@'; }

static size_t scan_command(MonToken *out)
{
    size_t n = 0;
    // The word runs to the next blank or line end, so arguments stuck to a command arrive here
    // with it.
    while (buf[pos + n] && !is_blank(buf[pos + n]) && buf[pos + n] != '\n') {
        n++;
    }
    if (n == 0) {
        return 0;
    }
    char *word = copy_text(pos, n);
    int match = 0;
    int row = mon_command_find(word, &match);
    // When the whole word is unknown, the symbol alone is looked up. For ">c000" the match is 1
    // and "c000" stays in the buffer for the next call.
    if (row < 0 && is_symbol_command(word[0])) {
        char one[2] = {word[0], '\0'};
        row = mon_command_find(one, &match);
        match = 1;
    }
    mem_free(word);
    // An unknown command consumes the whole word, so its tail is not scanned as arguments.
    if (row < 0) {
        *out = MonToken{BAD_CMD, 0, nullptr, 0};
        mon_lex_state = LEX_ARG;
        return n;
    }
    const MonitorCommand &cmd = mon_command_table[row];
    // Indexed directly by param_kind, so the order here must follow the numbering of that field,
    // and a new kind needs an entry.
    static const MonLexState next_state[] = {LEX_ARG, LEX_FNAME, LEX_REG, LEX_ROL, LEX_BANK, LEX_CPUTYPE};
    mon_lex_state = next_state[cmd.param_kind];
    if (cmd.token == CMD_ASSEMBLE) {
        mon_lex_assemble_command = 1;
    }
    *out = MonToken{cmd.token, 0, nullptr, 0};
    // A match shorter than the word leaves the rest in the buffer. With no reported length the
    // whole word is consumed, which keeps the scan moving.
    return match > 0 ? static_cast<size_t>(match) : n;
}

static size_t scan_filename(MonToken *out)
{
    if (buf[pos] != '"') {
        return 0;
    }
    const char *line_end = strchr(buf + pos, '\n');
    size_t limit = line_end ? static_cast<size_t>(line_end - buf) : strlen(buf);
    size_t last = 0;
    // The name ends at the last quote of the line, not the next one, so it may contain quotes
    // itself.
    for (size_t p = pos + 1; p < limit; p++) {
        if (buf[p] == '"') {
            last = p;
        }
    }
    // Zero can serve as the mark for no closing quote because the search starts at pos + 1.
    if (last == 0) {
        return 0;
    }
    *out = MonToken{FILENAME, 0, copy_text(pos + 1, last - pos - 1), 0};
    mon_lex_state = LEX_ARG;
    // Counts both quotes: for a two-letter name, last is pos + 3 and 4 characters are consumed.
    return last - pos + 1;
}

static size_t scan_string(MonToken *out)
{
    // The closing quote is consumed with the token code left at 0, which the driver takes as a
    // sign to go on. Two adjacent quotes therefore produce no STRING token.
    if (buf[pos] == '"' && mon_lex_in_quotes) {
        mon_lex_in_quotes = 0;
        mon_lex_state = LEX_ARG;
        return 1; // no token: the caller goes on
    }
    size_t n = 0;
    // An unclosed string ends at the newline, which stays in the buffer so that the driver can end
    // the command.
    while (buf[pos + n] && buf[pos + n] != '"' && buf[pos + n] != '\n') {
        n++;
    }
    if (n == 0) {
        return 0;
    }
    *out = MonToken{STRING, 0, copy_text(pos, n), 0};
    return n;
}

// The stop character itself is not consumed. Blanks ahead of the text are already gone, as the
// driver skips them, but with never as the test trailing blanks stay in it.
static size_t scan_until_end(MonToken *out, int code, bool (*stop)(char))
{
    size_t n = 0;
    while (buf[pos + n] && buf[pos + n] != '\n' && !stop(buf[pos + n])) {
        n++;
    }
    if (n == 0) {
        return 0;
    }
    *out = MonToken{code, 0, copy_text(pos, n), 0};
    return n;
}

static bool never(char) { return false; }
static bool bank_stop(char c) { return is_blank(c) || c == '"'; }

// --- driver

static void advance(size_t n)
{
    // Saved before the column moves, so it marks where the text just consumed began.
    mon_lex_last_start = mon_lex_column;
    mon_lex_column += static_cast<int>(n);
    pos += n;
}

// Loops over blanks and quotes until there is a token to return. The token is filled on each path,
// with TOK_END for a missing or used-up buffer.
void mon_lexer_next(MonToken *token)
{
    for (;;) {
        if (mon_lex_new_command) {
            // Columns restart with each command, except where assembly mode takes over right after
            // the assemble command.
            if (!(mon_asm_mode && mon_lex_assemble_command)) {
                mon_lex_column = 0;
                mon_lex_last_start = 0;
            }
            // The mode is looked at only when a command begins, so a change in the middle of one
            // has no effect until the next.
            if (mon_asm_mode) {
                mon_lex_state = LEX_ASM;
                mon_lex_assemble_command = 0;
            } else {
                mon_lex_state = LEX_CMD;
            }
            mon_lex_new_command = 0;
        }
        *token = MonToken{TOK_END, 0, nullptr, mon_lex_column};
        if (!buf || buf[pos] == '\0') {
            return;
        }
        char c = buf[pos];
        // Strings are handled ahead of the blank and newline rules, because blanks inside quotes
        // belong to the text.
        if (mon_lex_state == LEX_STR) {
            MonToken t{};
            size_t n = scan_string(&t);
            if (n && t.code == 0) {
                advance(n);
                continue;
            }
            if (n) {
                token->code = t.code;
                token->text = t.text;
                token->column = mon_lex_column;
                advance(n);
                return;
            }
        }
        if (is_blank(c)) {
            advance(count_while(pos, is_blank));
            continue;
        }
        // The line end is handled before the state switch, so it closes a command in whatever
        // state it stands and leaves no open quote or operand prefix for the next line.
        if (c == '\n') {
            token->code = TRAIL;
            token->column = mon_lex_column;
            advance(1);
            mon_lex_operand_prefix = 0;
            mon_lex_assemble_command = 0;
            mon_lex_in_quotes = 0;
            mon_lex_new_command = 1;
            mon_lex_state = LEX_ARG;
            return;
        }
        MonToken t{};
        size_t n = 0;
        bool own_columns = false;
        switch (mon_lex_state) {
        case LEX_ARG:
            // The opening quote gives no token; it only switches to the string state, and the text
            // comes out on the next turn of the loop.
            if (c == '"' && !mon_lex_in_quotes) {
                mon_lex_in_quotes = 1;
                mon_lex_state = LEX_STR;
                advance(1);
                continue;
            }
            n = scan_argument(&t);
            break;
        case LEX_CMD:
            n = scan_command(&t);
            break;
        case LEX_FNAME:
            n = scan_filename(&t);
            break;
        case LEX_ROL:
            n = scan_until_end(&t, R_O_L, never);
            break;
        case LEX_ASM:
            n = scan_assembly(&t, &own_columns);
            break;
        case LEX_COND:
            n = scan_condition(&t);
            break;
        case LEX_REG:
            n = scan_register(&t);
            break;
        case LEX_BANK:
            // A memory space prefix is tried first, since the bank name rule would swallow "c:" as
            // part of a name.
            n = match_memspace(&t);
            if (n == 0) {
                n = scan_until_end(&t, BANKNAME, bank_stop);
            }
            break;
        case LEX_CPUTYPE:
            n = scan_until_end(&t, CPUTYPE, is_blank);
            break;
        case LEX_STR:
            break;
        }
        // Consuming one character here guarantees progress, so a state without a matching rule
        // cannot stall the loop.
        if (n == 0) {
            // a character no rule of the state takes stands for itself
            t = MonToken{static_cast<unsigned char>(c), 0, nullptr, 0};
            n = 1;
        }
        // Taken before the position moves, so the column is that of the token's first character.
        t.column = mon_lex_column;
        *token = t;
        // After ")" and ":" in assembly only pos moves; mon_lex_column stays, and a token directly
        // behind reports the same column.
        if (own_columns) {
            mon_lex_last_start = mon_lex_column;
            pos += n;
        } else {
            advance(n);
        }
        return;
    }
}
