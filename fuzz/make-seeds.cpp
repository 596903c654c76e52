/*
 * Writes the fuzz seeds with the project's own writers: fuzz_make_seeds
 * <corpus folder> fills <corpus folder>/<target>/ with small valid files.
 * Readers without a writer (palettes, CBM DOS names, zipcode and Lynx
 * files) get the project's own data files or short hand-made inputs.
 * A seed whose target reads a leading selector byte gets it in front.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "core/event.h"
#include "core/interrupt.h"
#include "core/lib.h"
#include "core/machine.h"
#include "core/netplay.h"
#include "core/resources.h"
#include "core/romset.h"
#include "core/snapshot.h"
#include "core/util.h"
#include "core/zfile.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz.h"
#include "machine/c128.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/keymap.h"
#include "machine/maincpu.h"
#include "sound/sid/sid.h"
#include "sound/sound.h"

static std::string root;

static void fail(const char *what)
{
    fprintf(stderr, "make-seeds: %s failed\n", what);
    exit(1);
}

static std::string slurp(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        fail(path.c_str());
    }
    std::string s;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        s.append(buffer, n);
    }
    fclose(f);
    return s;
}

static std::string seed_path(const char *target, const char *name)
{
    std::filesystem::create_directories(root + "/" + target);
    return root + "/" + target + "/" + name;
}

static void put(const char *target, const char *name, const std::string &bytes)
{
    fuzz::write_text(seed_path(target, name), bytes);
}

// A file written by a writer into the folder, then stored with a prefix.
static void put_file(const char *target, const char *name, const std::string &prefix, const std::string &file)
{
    put(target, name, prefix + slurp(file));
    remove(file.c_str());
}

static std::string scratch(const char *name) { return fuzz::folder() + "/" + name; }

// --- snapshots

using ModuleWriter = int (*)(Snapshot *s);

static int write_maincpu(Snapshot *s) { return maincpu_snapshot_write_module(s); }
static int write_input(Snapshot *s)
{
    return kbd_snapshot_write_module(s) < 0 || joystick_snapshot_write_module(s) < 0 ? -1 : 0;
}
static int write_sid(Snapshot *s)
{
    sound_snapshot_prepare();
    return sid_snapshot_write(s);
}

static std::string snapshot_of(ModuleWriter writer)
{
    std::string path = scratch("part.vsf");
    Snapshot *s = snapshot_create(path.c_str(), 0, 0, "C128");
    if (!s || writer(s) < 0 || snapshot_close(s) < 0) {
        fail("snapshot");
    }
    std::string bytes = slurp(path);
    remove(path.c_str());
    return bytes;
}

static std::string gzip_of(const std::string &bytes)
{
    std::string path = scratch("packed.gz");
    gzFile gz = gzopen(path.c_str(), "wb9");
    if (!gz || gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size())) != static_cast<int>(bytes.size())) {
        fail("gzip");
    }
    gzclose(gz);
    std::string packed = slurp(path);
    remove(path.c_str());
    return packed;
}

static void snapshots(void)
{
    std::string whole = scratch("machine.vsf");
    if (machine_write_snapshot(whole.c_str(), 0, 0, 0) < 0) {
        fail("machine snapshot");
    }
    std::string machine = slurp(whole);
    remove(whole.c_str());
    put("machine-snapshot", "machine.vsf", machine);
    std::string cpu = snapshot_of(write_maincpu);
    std::string input = snapshot_of(write_input);
    std::string sid = snapshot_of(write_sid);
    put("machine-snapshot", "maincpu-only.vsf", cpu);
    put("snapshot", "maincpu.vsf", cpu);
    put("snapshot", "keyboard-joystick.vsf", input);
    put("snapshot", "sid.vsf", sid);
    put("snapshot", "keyboard-joystick.vsf.gz", gzip_of(input));
    put("sid-snapshot", "fastsid.vsf", std::string(1, '\0') + sid);
    put("sid-snapshot", "resid-8580.vsf", std::string(1, '\x03') + sid);
}

// --- settings, keymaps, palettes, ROM sets

static void settings(void)
{
    std::string path = scratch("nubo.ini");
    if (resources_save(path.c_str()) < 0) {
        fail("settings");
    }
    put_file("settings", "factory.ini", "", path);
}

static void keymaps(void)
{
    for (const char *name : {"win_sym.ykm", "win_pos.ykm"}) {
        std::string source = std::string(NUBO_SOURCE_DATA_DIR) + "/C128/" + name;
        if (kbd_load_keymap_file(source.c_str()) < 0) {
            fail(name);
        }
        std::string path = scratch("dump.ykm");
        if (kbd_keymap_dump(path.c_str()) < 0) {
            fail("keymap dump");
        }
        put_file("keymap", name, "", path);
    }
    // the input's second half is "other.ykm" for the target
    put("keymap", "include.ykm", "!CLEAR\n30 1 2 8\n!INCLUDE other.ykm\n!UNDEF 30\n31 -3 0\n!LSHIFT 1 7\n");
}

static void palettes(void)
{
    for (const char *name : {"default.ypl", "vdc_deft.ypl"}) {
        put("palette", name, slurp(std::string(NUBO_SOURCE_DATA_DIR) + "/C128/" + name));
    }
}

static void romsets(void)
{
    if (romset_resources_init() < 0) {
        fail("romset settings");
    }
    romset_init();
    // the C128's own ROMs go into the file
    for (const char *name : {"KernalIntName", "BasicLoName", "BasicHiName", "ChargenIntName", "Kernal64Name"}) {
        resources_set_int((std::string("Romset") + name).c_str(), 1);
    }
    std::string file = scratch("c128.yrs");
    if (machine_romset_file_save(file.c_str()) < 0) {
        fail("romset file");
    }
    put_file("romset", "c128.yrs", std::string(1, '\0'), file);
    romset_archive_clear();
    if (machine_romset_archive_item_create("Default") < 0 || machine_romset_archive_item_create("Other") < 0) {
        fail("romset archive item");
    }
    std::string archive = scratch("c128.yra");
    if (romset_archive_save(archive.c_str()) < 0) {
        fail("romset archive");
    }
    put_file("romset", "c128.yra", std::string(1, '\x03'), archive);
    romset_archive_clear();
}

// --- event history

static int stub_write(const char *name, int event_mode)
{
    Snapshot *s = snapshot_create(name, 0, 0, "C128");
    if (!s || event_snapshot_write_module(s, event_mode) < 0) {
        if (s) {
            snapshot_abort(s);
        }
        return -1;
    }
    return snapshot_close(s);
}
static void stub_reset(unsigned int mode) { (void)mode; }
static void stub_attach_disk(unsigned int unit, const char *name)
{
    (void)unit;
    (void)name;
}

static void serve_traps(void)
{
    while (main_interrupt_status->pending & IK_TRAP) {
        interrupt_ack_trap(main_interrupt_status, 0);
    }
}

static void events(void)
{
    if (event_resources_init() < 0) {
        fail("event settings");
    }
    event_init();
    EventHooks h = {};
    h.write_snapshot = stub_write;
    h.trigger_reset = stub_reset;
    h.attach_disk = stub_attach_disk;
    event_set_hooks(&h);
    resources_set_string("EventSnapshotDir", fuzz::folder().c_str());
    for (int mode : {EVENT_START_MODE_RESET, EVENT_START_MODE_FILE_SAVE}) {
        resources_set_int("EventStartMode", mode);
        maincpu_clk = 1000;
        if (event_record_start() < 0) {
            fail("event recording");
        }
        serve_traps();
        uint8_t matrix[64] = {};
        matrix[3] = 0x10;
        uint8_t joy[3] = {2, 0, 0x11};
        uint8_t restore[4] = {1, 0, 0, 0};
        maincpu_clk += 5000;
        event_record(EV_KEY_MATRIX, matrix, sizeof matrix);
        maincpu_clk += 7000;
        event_record(EV_JOY_PORTS, joy, sizeof joy);
        maincpu_clk += 900;
        event_record(EV_KEY_RESTORE, restore, sizeof restore);
        event_record_attach_image(8, "disk.d64", 1);
        if (event_record_stop() < 0) {
            fail("event stop");
        }
        serve_traps();
        put_file("event", mode == EVENT_START_MODE_RESET ? "reset-start.ysf" : "snapshot-start.ysf", "",
                 scratch("end.ysf"));
        remove(scratch("start.ysf").c_str());
    }
    event_set_hooks(nullptr);
}

// --- netplay: what one side sends, as the other side's input

static std::string drain(int fd)
{
    std::string got;
    char buffer[4096];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

static void netplay(void)
{
    if (netplay_resources_init() < 0) {
        fail("netplay settings");
    }
    machine_timing.cycles_per_frame = 19656;
    machine_timing.cycles_per_second = 985248;
    netplay_set_timeout_ms(50);
    for (int sender_is_client : {0, 1}) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
            fail("socketpair");
        }
        maincpu_clk = 100000;
        netplay_test_attach_socket(fds[0], sender_is_client ? NETPLAY_MODE_CLIENT_CONNECTED
                                                            : NETPLAY_MODE_SERVER_CONNECTED, 1);
        interrupt_ack_trap(main_interrupt_status, 0);
        uint8_t matrix[64] = {};
        matrix[1] = 0x04;
        uint8_t joy[3] = {sender_is_client ? uint8_t(2) : uint8_t(1), 0, 0x01};
        netplay_record_event(EV_KEY_MATRIX, matrix, sizeof matrix);
        netplay_record_event(EV_JOY_PORTS, joy, sizeof joy);
        std::string setting = std::string("NetworkControl") + std::string(1, '\0');
        uint8_t value[4];
        bytes_put_le32(value, 0x31d);
        setting.append(reinterpret_cast<const char *>(value), 4);
        netplay_record_event(EV_SETTING_CHANGE, setting.data(), static_cast<unsigned>(setting.size()));
        netplay_end_of_frame();
        interrupt_ack_trap(main_interrupt_status, 0);
        std::string sent = drain(fds[1]);
        netplay_disconnect();
        netplay_placeholder_set_mode(NETPLAY_MODE_IDLE);
        close(fds[1]);
        if (sent.empty()) {
            fail("netplay frame");
        }
        // the receiving side is the other role: bit 0 set means "this side is the client"
        put("netplay", sender_is_client ? "from-client.bin" : "from-server.bin",
            std::string(1, sender_is_client ? '\0' : '\x01') + sent);
    }
}

// --- compressed files and CBM DOS names

static void compressed(void)
{
    // a gzip file packed back by zfile itself after a write
    std::string image(174848, '\0');
    memcpy(image.data() + 0x16500, "\x12\x01\x41\x00", 4);
    std::string packed = scratch("game.d64.gz");
    fuzz::write_text(packed, gzip_of(image.substr(0, 4096)));
    FILE *f = zfile_open(packed.c_str(), "r+b");
    if (!f || fwrite("NUBO", 1, 4, f) != 4 || zfile_close(f) < 0) {
        fail("zfile pack back");
    }
    put_file("zfile", "game.d64.gz", std::string(1, '\x08'), packed);
    // an "unzip -l" listing, header word "Name"
    put("zfile", "unzip-listing.txt", std::string(1, '\x22') +
        "Archive:  games.zip\n  Length      Date    Time    Name\n---------  ---------- -----   ----\n"
        "   174848  2024-01-02 10:00   readme.txt\n   174848  2024-01-02 10:00   game.d64\n"
        "---------                     -------\n   349696                     2 files\n");
    put("zfile", "tar-listing.txt", std::string(1, '\x02') + "docs/readme.txt\n1!game\n2!game\n");
    // a Lynx header: BASIC stub, then the directory size in blocks
    put("zfile", "lynx.lnx", std::string(1, '\x07') + std::string("\x01\x08\x5b\x08\x0a\x00\x97\x00\x00\x00\x0d", 11) +
        " 1  *LYNX XV  BY WILL CORLEY\x0d" "1\x0d" "GAME\x0d 2\x0d P\x0d 7\x0d");
    // zipcode records: track, sector, 256 bytes stored
    std::string records;
    for (int sector = 0; sector < 3; sector++) {
        records += std::string(1, '\x01') + std::string(1, static_cast<char>(sector)) + std::string(256, 'A' + sector);
    }
    records += std::string("\x41\x03\x55", 3); // a filled sector
    put("zfile", "zipcode-records.bin", std::string(1, '\x03') + records);
    put("zfile", "zipcode-part1.bin", std::string(1, '\x00') + std::string("\xfe\x03", 2) + records);
}

static void dos_names(void)
{
    struct Name {
        const char *file;
        std::string bytes;
    };
    const Name names[] = {
        {"read-seq.txt", std::string("\x02") + "0:DATA,S,R"},
        {"save.txt", std::string("\x01") + "@0:PROGRAM"},
        {"directory.txt", std::string("\x00") + "$0:*=P"},
        {"append.txt", std::string("\x03") + "LOG,S,A"},
        {"relative.txt", std::string("\x04") + "REL,L," + std::string(1, '\x40')},
        {"wildcards.txt", std::string("\x00") + "GA?E*"},
    };
    for (const Name &n : names) {
        put("cbmdos", n.file, n.bytes);
    }
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    root = std::filesystem::absolute(argv[1]).string();
    fuzz::machine_start();
    snapshots();
    settings();
    keymaps();
    palettes();
    romsets();
    events();
    netplay();
    compressed();
    dos_names();
    printf("seeds written to %s\n", root.c_str());
    return 0;
}
