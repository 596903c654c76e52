/*
 * Fliplist files (".yfl") through the loader into the rings of units 8 to
 * 11, then what the rings feed: the listing, the walk along the next links,
 * a flip each way (the attach layer is not set up here, so a flip attaches
 * nothing and no name from the input reaches a host file), removals, the
 * current image added, and a save that, read back, gives every ring
 * reversed.
 *
 * The first byte picks the load: bits 0-2 the unit (0-3: units 8 to 11,
 * 4-6: all units, 7: unit 12, which is refused), bit 3 the load's attach,
 * bit 4 rings filled before the load (a load that fails must leave them,
 * a load into one unit the others). The rest is the file.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "serial/fliplist.h"

using Rings = std::map<unsigned int, std::vector<std::string>>;

static std::string saved_path;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::setup_process();
    saved_path = fuzz::folder() + "/saved.yfl";
    return 0;
}

// --- state

// The rings before an input: empty, or filled from a file of the writer's
// form (a load lists each ring once, where an add per image lists its ring
// each time).
static std::string filled_path;

static void reset(int filled)
{
    fliplist_shutdown();
    if (filled) {
        if (filled_path.empty()) {
            filled_path = fuzz::folder() + "/filled.yfl";
            fuzz::write_text(filled_path, "# Nubo fliplist file\n\nUNIT 8\nsecond.d64\nfirst.d64\nUNIT 9\nother.d71\n"
                                          "UNIT 11\nfirst.d64\nlast.d81\n");
        }
        if (fliplist_load_file(-1, filled_path.c_str(), 0) < 0) {
            __builtin_trap();
        }
    }
    fliplist_set_current(8, "current.d64");
}

static std::string slurp(const std::string &path)
{
    std::string text;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        return text;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, n);
    }
    fclose(f);
    return text;
}

// Every ring as the writer saves it (an empty text when all are empty).
static std::string saved_text(void)
{
    remove(saved_path.c_str());
    if (fliplist_save_file(-1, saved_path.c_str()) < 0) {
        __builtin_trap(); // the private folder takes a file
    }
    return slurp(saved_path);
}

// The rings of a saved text: the names per unit from the head on.
static Rings rings_of(const std::string &text)
{
    Rings rings;
    unsigned int unit = 0;
    size_t at = 0;
    for (int line = 0; at < text.size(); line++) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            __builtin_trap(); // the writer ends every line
        }
        std::string s = text.substr(at, end - at);
        at = end + 1;
        if (line < 2) {
            continue; // the magic and the empty line
        }
        if (s.compare(0, 5, "UNIT ") == 0) {
            unit = static_cast<unsigned int>(strtoul(s.c_str() + 5, nullptr, 10));
            rings[unit];
        } else {
            rings[unit].push_back(s);
        }
    }
    return rings;
}

// --- what the rings feed

static void walk(unsigned int unit, size_t entries)
{
    const char *head = fliplist_get_head(unit);
    if (fliplist_count(unit) != entries || (entries > 0) != (head != nullptr)) {
        __builtin_trap(); // the ring holds what the file lists
    }
    if (entries == 0) {
        fliplist_attach_next(unit, 1); // nothing to flip
        return;
    }
    if (fliplist_get_next(unit, static_cast<unsigned int>(entries)) != head) {
        __builtin_trap(); // the next links close the ring
    }
    fliplist_attach_next(unit, 1);
    fliplist_attach_next(unit, 0);
    if (fliplist_get_head(unit) != head) {
        __builtin_trap(); // a flip forth and back returns to the head
    }
}

static void remove_some(unsigned int unit, bool missing)
{
    unsigned int entries = fliplist_count(unit);
    // a trimmed name never ends in a space: this one is in no ring
    if (missing) {
        fliplist_remove_image(unit, "missing.d64 ");
        if (fliplist_count(unit) != entries) {
            __builtin_trap();
        }
    }
    if (entries == 0) {
        fliplist_remove_image(unit, nullptr);
        return;
    }
    std::string middle = fliplist_get_next(unit, entries / 2);
    fliplist_remove_image(unit, middle.c_str());
    if (fliplist_count(unit) != entries - 1) {
        __builtin_trap(); // one entry of that name goes
    }
    fliplist_remove_image(unit, nullptr);
    if (fliplist_count(unit) != (entries >= 2 ? entries - 2 : 0)) {
        __builtin_trap(); // the head goes
    }
}

// --- the input

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const int selector = data[0] & 7;
    const int unit = selector < 4 ? 8 + selector : selector < 7 ? -1 : 12;
    const int attach = (data[0] & 8) ? 1 : 0;
    const int filled = (data[0] & 0x10) ? 1 : 0;
    reset(filled);

    // the rings before the load are one of two, read once each
    static Rings before_of[2];
    static bool known[2];
    if (!known[filled]) {
        before_of[filled] = rings_of(saved_text());
        known[filled] = true;
    }
    const Rings &before = before_of[filled];
    std::string path = fuzz::write_input("in.yfl", data + 1, size - 1);
    int result = fliplist_load_file(unit, path.c_str(), attach);
    const std::string text = saved_text();
    const Rings after = rings_of(text);
    if (result < 0) {
        if (after != before) {
            __builtin_trap(); // a refused file leaves the lists as they were
        }
    } else if (unit != -1) {
        Rings others = after;
        Rings kept = before;
        others.erase(static_cast<unsigned int>(unit));
        kept.erase(static_cast<unsigned int>(unit));
        if (others != kept) {
            __builtin_trap(); // a load into one unit leaves the others
        }
    }
    for (unsigned int u = 8; u <= 11; u++) {
        auto ring = after.find(u);
        walk(u, ring == after.end() ? 0 : ring->second.size());
    }

    // the saved lists read back: each line goes in front of the head
    if (!text.empty()) {
        if (fliplist_load_file(-1, saved_path.c_str(), 0) < 0) {
            __builtin_trap(); // what the writer wrote, the loader reads
        }
        Rings reread = rings_of(saved_text());
        for (auto &ring : reread) {
            std::vector<std::string> reversed(ring.second.rbegin(), ring.second.rend());
            ring.second = reversed;
        }
        if (reread != after) {
            __builtin_trap(); // the same rings, each reversed
        }
    }

    for (unsigned int u = 8; u <= 11; u++) {
        remove_some(u, u == 8);
    }
    fliplist_add_current_image(0);
    // (each change above listed its ring) units outside 8 to 11 have none
    fliplist_show(7);
    fliplist_show(12);
    fliplist_remove_image(12, nullptr);
    fliplist_clear(12);
    // all freed within the input, so the fuzzer's leak check has nothing to chase
    fliplist_shutdown();
    return 0;
}
