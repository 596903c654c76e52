/*
 * z80singlestep: runs per-instruction Z80 test cases (JSON files, one array
 * of cases per opcode) on the Z80 core over a flat 64 KB RAM.
 *
 *   z80singlestep [--strict] FOLDER [FILTER]
 *
 * Each case sets the initial registers and RAM, runs one instruction and
 * compares the main and alternate registers, IX, IY, SP, PC, I, the
 * documented flags, IFF1, IFF2, IM, the RAM, the port writes and the
 * T-state count. The fields in which this core deliberately differs from
 * the real chip are listed in one table below; nothing else may differ.
 * FILTER, if given, runs only the files whose name starts with it;
 * --strict ignores the table, to see every difference.
 *
 * Prints every failing case (up to a limit) and "N passed, N failed".
 * Exit codes: 0 all passed, 1 a failure, 3 bad arguments or files.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "z80/z80core.h"

namespace {

using nlohmann::json;

// Where the core differs from the real chip on purpose. opcodes: file names
// (without ".json") separated by ",", where "?" stands for any hex digit;
// field: a register name, "f" (documented flags), "ram", "ports", "cycles"
// or "*" for everything.
struct Difference {
    // Names are compared with the stem of the test file, in the same lower case and with the same
    // single spaces, so no blank may follow a comma.
    const char *opcodes;
    // One field name or several separated by commas, as in "a,f". The names are the ones
    // run_case() passes to its note lambda.
    const char *field;
    const char *reason;
};

// The rows add up: a file may appear in several, and their order does not matter. "dd 76" stands
// in one row for "pc" and in another for "cycles", so both may differ there while its registers
// must still match. Each row hides real errors in the fields it names, so keep the opcodes and
// fields as narrow as the core's behaviour allows.
const Difference DIFFERENCES[] = {
    // flags
    {"cb 4?,cb 5?,cb 6?,cb 7?,dd cb __ 4?,dd cb __ 5?,dd cb __ 6?,dd cb __ 7?,"
     "fd cb __ 4?,fd cb __ 5?,fd cb __ 6?,fd cb __ 7?",
     "f", "BIT keeps S and P/V instead of deriving them from the tested bit"},
    {"ed a2,ed aa,ed a3,ed ab,ed b2,ed ba,ed b3,ed bb", "f",
     "block I/O sets only N and Z (F = $02 or $42)"},
    {"ed b0,ed b8,ed b1,ed b9", "f", "a repeated block step leaves F as it was"},
    {"ed 5f", "a,f", "LD A,R loads the low byte of the clock; R does not count"},
    // HALT repeats on its own address; an interrupt returns past it
    {"76,dd 76,fd 76", "pc", "HALT leaves PC on itself and runs again"},
    {"dd 76,fd 76", "cycles", "HALT after a prefix takes 4 a pass"},
    // the prefix alone is dropped where the index group has no form
    {"dd 18,dd c0,dd c2,dd c3,dd c4,dd c6,dd c7,dd c8,dd c9,dd ca,dd cc,dd cd,dd ce,dd cf,"
     "dd d0,dd d2,dd d4,dd d6,dd d7,dd d8,dd da,dd dc,dd de,dd df,dd e0,dd e2,dd e4,dd e6,"
     "dd e7,dd e8,dd ea,dd ec,dd ee,dd ef,dd f0,dd f2,dd f4,dd f6,dd f7,dd f8,dd fa,dd fc,"
     "dd fe,dd ff,"
     "fd 18,fd c0,fd c2,fd c3,fd c4,fd c6,fd c7,fd c8,fd c9,fd ca,fd cc,fd cd,fd ce,fd cf,"
     "fd d0,fd d2,fd d4,fd d6,fd d7,fd d8,fd da,fd dc,fd de,fd df,fd e0,fd e2,fd e4,fd e6,"
     "fd e7,fd e8,fd ea,fd ec,fd ee,fd ef,fd f0,fd f2,fd f4,fd f6,fd f7,fd f8,fd fa,fd fc,"
     "fd fe,fd ff",
     "*", "a prefix without an index form is dropped; the plain opcode runs as the next instruction"},
    // undocumented ED mirrors are two-byte no-operations
    {"ed 4c,ed 54,ed 5c,ed 64,ed 6c,ed 74,ed 7c,ed 55,ed 5d,ed 65,ed 6d,ed 75,ed 7d,"
     "ed 4e,ed 66,ed 6e,ed 76,ed 7e",
     "*", "the undocumented mirrors of NEG, RETN, IM and LD are no-operations"},
    // T-states that are not the real chip's
    {"08,d9", "cycles", "EX AF,AF' and EXX take 8"},
    {"18,20,28,30,38,10", "cycles", "JR and DJNZ take 7 whether taken or not"},
    {"c0,c8,d0,d8,e0,e8,f0,f8", "cycles", "RET cc takes 10 when taken"},
    {"c4,cc,d4,dc,e4,ec,f4,fc", "cycles", "CALL cc takes 10 when taken"},
    {"dd 40,dd 41,dd 42,dd 43,dd 44,dd 45,dd 47,dd 48,dd 49,dd 4a,dd 4b,dd 4c,dd 4d,dd 4f,dd 50,"
     "dd 51,dd 52,dd 53,dd 54,dd 55,dd 57,dd 58,dd 59,dd 5a,dd 5b,dd 5c,dd 5d,dd 5f,dd 60,dd 61,"
     "dd 62,dd 63,dd 64,dd 65,dd 67,dd 68,dd 69,dd 6a,dd 6b,dd 6c,dd 6d,dd 6f,dd 78,dd 79,dd 7a,"
     "dd 7b,dd 7c,dd 7d,dd 7f,dd 80,dd 81,dd 82,dd 83,dd 84,dd 85,dd 87,dd 88,dd 89,dd 8a,dd 8b,"
     "dd 8c,dd 8d,dd 8f,dd 90,dd 91,dd 92,dd 93,dd 94,dd 95,dd 97,dd 98,dd 99,dd 9a,dd 9b,dd 9c,"
     "dd 9d,dd 9f,dd a0,dd a1,dd a2,dd a3,dd a4,dd a5,dd a7,dd a8,dd a9,dd aa,dd ab,dd ac,dd ad,"
     "dd af,dd b0,dd b1,dd b2,dd b3,dd b4,dd b5,dd b7,dd b8,dd b9,dd ba,dd bb,dd bc,dd bd,dd bf,"
     "fd 40,fd 41,fd 42,fd 43,fd 44,fd 45,fd 47,fd 48,fd 49,fd 4a,fd 4b,fd 4c,fd 4d,fd 4f,fd 50,"
     "fd 51,fd 52,fd 53,fd 54,fd 55,fd 57,fd 58,fd 59,fd 5a,fd 5b,fd 5c,fd 5d,fd 5f,fd 60,fd 61,"
     "fd 62,fd 63,fd 64,fd 65,fd 67,fd 68,fd 69,fd 6a,fd 6b,fd 6c,fd 6d,fd 6f,fd 78,fd 79,fd 7a,"
     "fd 7b,fd 7c,fd 7d,fd 7f,fd 80,fd 81,fd 82,fd 83,fd 84,fd 85,fd 87,fd 88,fd 89,fd 8a,fd 8b,"
     "fd 8c,fd 8d,fd 8f,fd 90,fd 91,fd 92,fd 93,fd 94,fd 95,fd 97,fd 98,fd 99,fd 9a,fd 9b,fd 9c,"
     "fd 9d,fd 9f,fd a0,fd a1,fd a2,fd a3,fd a4,fd a5,fd a7,fd a8,fd a9,fd aa,fd ab,fd ac,fd ad,"
     "fd af,fd b0,fd b1,fd b2,fd b3,fd b4,fd b5,fd b7,fd b8,fd b9,fd ba,fd bb,fd bc,fd bd,fd bf",
     "cycles", "the index groups' register loads and ALU forms take 4"},
    {"dd 04,dd 05,dd 0c,dd 0d,dd 14,dd 15,dd 1c,dd 1d,dd 24,dd 25,dd 2c,dd 2d,dd 3c,dd 3d,"
     "fd 04,fd 05,fd 0c,fd 0d,fd 14,fd 15,fd 1c,fd 1d,fd 24,fd 25,fd 2c,fd 2d,fd 3c,fd 3d",
     "cycles", "INC and DEC of a register after a prefix take 7"},
    {"dd 06,dd 0e,dd 16,dd 1e,dd 26,dd 2e,dd 3e,fd 06,fd 0e,fd 16,fd 1e,fd 26,fd 2e,fd 3e",
     "cycles", "LD r,n after a prefix takes 9"},
    {"dd 01,dd 11,dd 31,fd 01,fd 11,fd 31,dd c1,dd d1,dd f1,fd c1,fd d1,fd f1,dd e1,fd e1,"
     "dd c5,dd d5,dd f5,fd c5,fd d5,fd f5,dd e5,fd e5",
     "cycles", "LD rr,nn, PUSH and POP after a prefix keep the plain count"},
    {"dd 08,dd d9,fd 08,fd d9", "cycles", "EX AF,AF' and EXX after a prefix take 12"},
    {"dd 10,dd 20,dd 28,dd 30,dd 38,fd 10,fd 20,fd 28,fd 30,fd 38", "cycles",
     "DJNZ and JR cc after a prefix take 7"},
    {"ed 45,ed 4d", "cycles", "RETN and RETI take 10"},
    {"ed 4f", "cycles", "LD R,A takes 8"},
    {"ed a0,ed a8,ed b0,ed b8", "cycles", "LDI and LDD take 20, LDIR and LDDR 21 and 26"},
    {"ed a1,ed a9,ed b1,ed b9", "cycles", "CPI and CPD take 5, CPIR and CPDR 21 and 26"},
    {"ed a2,ed aa,ed a3,ed ab,ed b2,ed ba,ed b3,ed bb", "cycles",
     "block I/O takes 12, the last repeated step 16"},
};

// Compares character by character, with "?" in the pattern standing for any one character. Equal
// length is required, so "cb 4?" matches "cb 47" but not "dd cb __ 46"; the underscores must match
// literally.
bool match_one(const std::string &pattern, const std::string &key)
{
    if (pattern.size() != key.size()) {
        return false;
    }
    for (size_t i = 0; i < key.size(); i++) {
        if (pattern[i] != '?' && pattern[i] != key[i]) {
            return false;
        }
    }
    return true;
}

bool opcode_listed(const char *list, const std::string &key)
{
    std::string all = list;
    size_t start = 0;
    // For the list "08,d9" and the key "d9" the first pass compares "08", the second starts at 3
    // and takes the end of the string as its comma. After the last entry start is size + 1, which
    // ends the loop.
    while (start <= all.size()) {
        size_t comma = all.find(',', start);
        if (comma == std::string::npos) {
            comma = all.size();
        }
        if (match_one(all.substr(start, comma - start), key)) {
            return true;
        }
        start = comma + 1;
    }
    return false;
}

// True when field may differ for the opcode file key.
bool strict; // --strict: the table is ignored, every difference counts

// Goes through the whole table until a row matches both opcode and field. A row that lists the
// opcode with another field does not settle the answer: for "ed b0" and "cycles" the row for "f"
// is passed over and a later one matches.
bool deliberate(const std::string &key, const char *field)
{
    if (strict) {
        return false;
    }
    for (const Difference &d : DIFFERENCES) {
        if (!opcode_listed(d.opcodes, key)) {
            continue;
        }
        if (strcmp(d.field, "*") == 0) {
            return true;
        }
        std::string fields = d.field;
        size_t start = 0;
        while (start <= fields.size()) {
            size_t comma = fields.find(',', start);
            if (comma == std::string::npos) {
                comma = fields.size();
            }
            // The whole entry must equal field, so a row for "f" does not excuse a difference in
            // "af_".
            if (fields.compare(start, comma - start, field) == 0) {
                return true;
            }
            start = comma + 1;
        }
    }
    return false;
}

// The memory, clock and port lists live outside FlatTraits, which has no data of its own.
// run_case() therefore has to reset them for each case. Between cases the RAM is expected to be
// all zero, so that a cell the case does not list reads as 0.
uint8_t ram[0x10000];
uint64_t tstates;
uint32_t opinfo_word;

struct PortAccess {
    uint32_t port;
    uint8_t value;
};
// The reads a case supplies, in its order, and the writes the core made. next_read is the index of
// the first supplied read that in() may still hand out.
std::vector<PortAccess> port_reads;
std::vector<PortAccess> port_writes;
size_t next_read;

struct FlatTraits {
    Z80_INLINE void clk_add(uint32_t n) { tstates += n; }
    Z80_INLINE uint8_t clk_low() { return static_cast<uint8_t>(tstates); }
    Z80_INLINE uint32_t &opinfo() { return opinfo_word; }
    Z80_INLINE uint8_t read(uint32_t addr) { return ram[addr & 0xffff]; }
    Z80_INLINE void store(uint32_t addr, uint8_t value) { ram[addr & 0xffff] = value; }
    // Answers with the next supplied read for this port and moves past it, so two reads of one
    // port get their two values in turn. Entries for other ports that are skipped on the way are
    // not offered again. With no match the result is $FF and next_read stays where it was.
    uint8_t in(uint32_t port)
    {
        for (size_t i = next_read; i < port_reads.size(); i++) {
            if (port_reads[i].port == (port & 0xffff)) {
                next_read = i + 1;
                return port_reads[i].value;
            }
        }
        return 0xff;
    }
    void out(uint32_t port, uint8_t value) { port_writes.push_back({port & 0xffff, value}); }
};

// A name that is missing, or whose value is not an unsigned number, counts as 0. This holds for
// the expected state too: a register absent from "final" is compared with 0.
unsigned int get(const json &state, const char *name)
{
    auto it = state.find(name);
    if (it == state.end() || !it->is_number_unsigned()) {
        return 0;
    }
    return it->get<unsigned int>();
}

void set_state(Z80State &s, const json &in)
{
    // Starts from a zeroed state, so nothing of the previous case or of members not set below
    // reaches the core.
    s = {};
    s.a = static_cast<uint8_t>(get(in, "a"));
    s.f = static_cast<uint8_t>(get(in, "f"));
    s.b = static_cast<uint8_t>(get(in, "b"));
    s.c = static_cast<uint8_t>(get(in, "c"));
    s.d = static_cast<uint8_t>(get(in, "d"));
    s.e = static_cast<uint8_t>(get(in, "e"));
    s.h = static_cast<uint8_t>(get(in, "h"));
    s.l = static_cast<uint8_t>(get(in, "l"));
    unsigned int ix = get(in, "ix");
    unsigned int iy = get(in, "iy");
    // The pairs come as one 16-bit number and are stored as halves: ix = $1234 gives ixh = $12 and
    // ixl = $34. The casts drop the higher bits.
    s.ixh = static_cast<uint8_t>(ix >> 8);
    s.ixl = static_cast<uint8_t>(ix);
    s.iyh = static_cast<uint8_t>(iy >> 8);
    s.iyl = static_cast<uint8_t>(iy);
    s.sp = static_cast<uint16_t>(get(in, "sp"));
    s.pc = static_cast<uint16_t>(get(in, "pc"));
    s.i = static_cast<uint8_t>(get(in, "i"));
    s.r = static_cast<uint8_t>(get(in, "r"));
    s.iff1 = static_cast<uint8_t>(get(in, "iff1") & 1);
    s.iff2 = static_cast<uint8_t>(get(in, "iff2") & 1);
    s.im = static_cast<uint8_t>(get(in, "im"));
    unsigned int af2 = get(in, "af_"), bc2 = get(in, "bc_"), de2 = get(in, "de_"), hl2 = get(in, "hl_");
    s.a2 = static_cast<uint8_t>(af2 >> 8);
    s.f2 = static_cast<uint8_t>(af2);
    s.b2 = static_cast<uint8_t>(bc2 >> 8);
    s.c2 = static_cast<uint8_t>(bc2);
    s.d2 = static_cast<uint8_t>(de2 >> 8);
    s.e2 = static_cast<uint8_t>(de2);
    s.h2 = static_cast<uint8_t>(hl2 >> 8);
    s.l2 = static_cast<uint8_t>(hl2);
}

struct Field {
    const char *name;
    unsigned int value;
    // The bits that are compared. For F it is $D7, which leaves out bits 3 and 5, the undocumented
    // flags; "af_" uses $FFD7 for the same reason.
    unsigned int mask;
};

// Runs one case; an empty string when it passed, else what differed.
std::string run_case(const std::string &key, const json &c)
{
    // at() throws a json exception when a key or index is missing; main() catches it and counts
    // the case as failed.
    const json &in = c.at("initial");
    const json &out = c.at("final");
    Z80State s;
    set_state(s, in);
    std::vector<std::pair<uint32_t, uint8_t>> touched;
    for (const json &cell : in.at("ram")) {
        ram[cell.at(0).get<unsigned int>() & 0xffff] = static_cast<uint8_t>(cell.at(1).get<unsigned int>());
    }
    port_reads.clear();
    port_writes.clear();
    next_read = 0;
    std::vector<PortAccess> expected_writes;
    if (c.contains("ports")) {
        for (const json &p : c.at("ports")) {
            PortAccess a{p.at(0).get<unsigned int>() & 0xffff, static_cast<uint8_t>(p.at(1).get<unsigned int>())};
            // Reads become input for the core and are not checked themselves; a wrong one shows
            // only through the state it leads to. Anything not marked "r" is a write the core is
            // expected to make.
            if (p.at(2).get<std::string>() == "r") {
                port_reads.push_back(a);
            } else {
                expected_writes.push_back(a);
            }
        }
    }
    // Must be zero before the step: the count is compared with the case's own afterwards, and
    // clk_low() hands its low byte to the core.
    tstates = 0;
    FlatTraits t;
    Z80Core<FlatTraits> core{s, t};
    core.step();

    std::string diff;
    // Each difference found passes through here, so the table is applied in one place. An allowed
    // one leaves diff untouched, and an empty diff means the case passed. A line looks like "
    // pc=0001 (want 0002)".
    auto note = [&](const char *field, unsigned int got, unsigned int want) {
        if (deliberate(key, field)) {
            return;
        }
        char line[96];
        snprintf(line, sizeof line, " %s=%04x (want %04x)", field, got, want);
        diff += line;
    };
    const Field fields[] = {
        {"a", s.a, 0xff},
        {"f", s.f, 0xd7},
        {"b", s.b, 0xff},
        {"c", s.c, 0xff},
        {"d", s.d, 0xff},
        {"e", s.e, 0xff},
        {"h", s.h, 0xff},
        {"l", s.l, 0xff},
        {"i", s.i, 0xff},
        {"ix", static_cast<unsigned int>((s.ixh << 8) | s.ixl), 0xffff},
        {"iy", static_cast<unsigned int>((s.iyh << 8) | s.iyl), 0xffff},
        {"sp", s.sp, 0xffff},
        {"pc", s.pc, 0xffff},
        {"iff1", s.iff1, 1},
        {"iff2", s.iff2, 1},
        {"im", s.im, 0xff},
        {"af_", static_cast<unsigned int>((s.a2 << 8) | s.f2), 0xffd7},
        {"bc_", static_cast<unsigned int>((s.b2 << 8) | s.c2), 0xffff},
        {"de_", static_cast<unsigned int>((s.d2 << 8) | s.e2), 0xffff},
        {"hl_", static_cast<unsigned int>((s.h2 << 8) | s.l2), 0xffff},
    };
    for (const Field &f : fields) {
        unsigned int want = get(out, f.name);
        // Both sides are masked: F = $28 against an expected $00 is equal, because $28 & $D7 is 0.
        if ((f.value & f.mask) != (want & f.mask)) {
            note(f.name, f.value & f.mask, want & f.mask);
        }
    }
    for (const json &cell : out.at("ram")) {
        unsigned int address = cell.at(0).get<unsigned int>() & 0xffff;
        unsigned int want = cell.at(1).get<unsigned int>();
        if (ram[address] != want) {
            char field[16];
            snprintf(field, sizeof field, "ram");
            note(field, ram[address], want);
        }
    }
    if (!deliberate(key, "ports")) {
        // Writes must agree in number, order, port and value. The message shows just the first
        // port of each side, or 0 where there was no write, so got and want can look equal when a
        // value or a later write is what differs.
        bool same = port_writes.size() == expected_writes.size();
        for (size_t i = 0; same && i < port_writes.size(); i++) {
            same = port_writes[i].port == expected_writes[i].port && port_writes[i].value == expected_writes[i].value;
        }
        if (!same) {
            unsigned int got = port_writes.empty() ? 0 : port_writes[0].port;
            unsigned int want = expected_writes.empty() ? 0 : expected_writes[0].port;
            note("ports", got, want);
        }
    }
    // "cycles" is an array with one entry per T-state, so its length is the expected count.
    unsigned int cycles = static_cast<unsigned int>(c.at("cycles").size());
    if (tstates != cycles) {
        note("cycles", static_cast<unsigned int>(tstates), cycles);
    }
    // clear what the case used, for the next one
    for (const json &cell : in.at("ram")) {
        // Only the listed cells are zeroed, not the whole 64 KB. Both lists are needed, since
        // "final" can name cells the instruction wrote that "initial" does not have.
        ram[cell.at(0).get<unsigned int>() & 0xffff] = 0;
    }
    for (const json &cell : out.at("ram")) {
        ram[cell.at(0).get<unsigned int>() & 0xffff] = 0;
    }
    return diff;
}

} // namespace

int main(int argc, char **argv)
{
    // --strict is recognised only as the first argument. Shifting argv and argc past it lets the
    // rest of main() find FOLDER in argv[1] and FILTER in argv[2] either way.
    if (argc > 1 && strcmp(argv[1], "--strict") == 0) {
        strict = true;
        argv++;
        argc--;
    }
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: z80singlestep [--strict] FOLDER [FILTER]\n");
        return 3;
    }
    std::string filter = argc == 3 ? argv[2] : "";
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(argv[1], ec)) {
        const std::filesystem::path &p = entry.path();
        // rfind() with position 0 can match only at the start of the name, which makes it a prefix
        // test: "dd" picks "dd 01.json" and also "dd cb __ 46.json".
        if (p.extension() == ".json" && p.filename().string().rfind(filter, 0) == 0) {
            files.push_back(p);
        }
    }
    // If the folder cannot be opened the iterator equals the end, the loop above does nothing and
    // ec tells why.
    if (ec) {
        fprintf(stderr, "z80singlestep: cannot read %s\n", argv[1]);
        return 3;
    }
    // Directory order is unspecified; sorting gives the same report on every run.
    std::sort(files.begin(), files.end());
    unsigned long passed = 0;
    unsigned long failed = 0;
    unsigned long shown = 0;
    for (const std::filesystem::path &p : files) {
        // The name without ".json" is the key looked up in DIFFERENCES, so renaming a test file
        // changes which differences are allowed for it.
        std::string key = p.stem().string();
        std::ifstream stream(p);
        // The false argument turns parse errors into a discarded value instead of an exception. A
        // file that cannot be opened ends up the same way, and the run stops without printing
        // totals.
        json cases = json::parse(stream, nullptr, false);
        if (cases.is_discarded() || !cases.is_array()) {
            fprintf(stderr, "z80singlestep: %s is not a list of cases\n", p.string().c_str());
            return 3;
        }
        for (const json &c : cases) {
            std::string diff;
            // Caught per case, so one malformed case counts as a failure and the rest of the file
            // still runs.
            try {
                diff = run_case(key, c);
            } catch (const json::exception &e) {
                diff = std::string(" malformed case: ") + e.what();
            }
            if (diff.empty()) {
                passed++;
            } else {
                failed++;
                // Without --strict the first 200 failures are printed; later ones are still
                // counted in failed. With --strict there is no limit.
                if (strict || shown++ < 200) {
                    printf("FAIL %s [%s]:%s\n", key.c_str(), c.value("name", std::string("?")).c_str(),
                           diff.c_str());
                }
            }
        }
    }
    printf("%lu passed, %lu failed\n", passed, failed);
    // A run in which nothing passed is a failure too, so an empty folder or a FILTER that matches
    // no file gives exit code 1 and not a false success.
    return failed == 0 && passed > 0 ? 0 : 1;
}
