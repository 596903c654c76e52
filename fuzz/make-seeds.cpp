/*
 * Writes the fuzz seeds with the project's own writers: fuzz_make_seeds
 * <corpus folder> fills <corpus folder>/<target>/ with small valid files.
 * Readers without a writer (palettes, CBM DOS names, zipcode and Lynx
 * files, T64 archives, monitor lines) get the project's own data files or
 * short inputs made from the format. TAPs come from the tests' TAP writer.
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
#include "expansion/georam.h"
#include "expansion/ramcart.h"
#include "expansion/reu.h"
#include "core/romset.h"
#include "core/snapshot.h"
#include "core/util.h"
#include "core/zfile.h"
#include "drive/drive.h"
#include "drive/gcr.h"
#include "fuzz/fuzz-disks.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz.h"
#include "machine/c128.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/keymap.h"
#include "machine/maincpu.h"
#include "serial/datasette.h"
#include "serial/diskimage.h"
#include "serial/diskimage/fsimage-gcr.h"
#include "serial/fileio/fileio.h"
#include "serial/fliplist.h"
#include "serial/tape.h"
#include "sound/sid/sid.h"
#include "sound/sound.h"
#include "tests/expansion/crtwriter.h"
#include "tests/serial/tape/tapwriter.h"

// Absolute path of the corpus folder, set once in main. It must not stay relative, because
// fuzz::setup_process changes the working folder and the seeds would then land in the private
// folder that is removed at exit.
static std::string root;

// Ends the run through exit, not abort, so the handler that removes the private folder still runs.
// Seeds written before the failure stay in the corpus.
static void fail(const char *what)
{
    fprintf(stderr, "make-seeds: %s failed\n", what);
    exit(1);
}

// Unlike fuzz::read_text, which gives an empty string for a file it can't open, this ends the run,
// so a writer that produced no file can't turn into an empty seed.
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

// create_directories accepts a folder that already exists, so every seed may ask for its target's
// folder again. A later run replaces seeds of the same name and leaves other files in the folder
// alone.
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
    // The prefix carries the target's selector byte, or nothing. The file is read whole before it
    // is removed, which frees the scratch name for the next seed.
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

// Runs one writer into a new snapshot and returns the file's bytes. The close comes before slurp
// so that the file is complete when it is read. The parameter is a plain function pointer, so the
// lambdas passed here can't capture anything.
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
    // gzwrite returns the number of unpacked bytes it took, so it is compared with the input's
    // size. The last compressed data and the trailer are only written by gzclose, so slurp has to
    // wait for it.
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
    // with the IEEE-488 interface: its "TPI" module behind the memory
    if (resources_set_int("IEEE488", 1) < 0 || machine_write_snapshot(whole.c_str(), 0, 0, 0) < 0
        || resources_set_int("IEEE488", 0) < 0) {
        fail("machine snapshot with the IEEE-488 interface");
    }
    put("machine-snapshot", "machine-ieee488.vsf", slurp(whole));
    remove(whole.c_str());
    // The "IEEE488" setting is 0 again here, so the parts are taken from the machine without the
    // interface. They are kept in variables because each serves more than one seed.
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
    // the RAM expansions, each on with a small size and a few bytes set
    put("ram-snapshot", "reu.vsf", std::string(1, '\0') + snapshot_of([](Snapshot *s) {
            if (resources_set_int("REUsize", 128) < 0 || resources_set_int("REU", 1) < 0) {
                return -1;
            }
            // 128 KB end at 0x20000, so this is the last byte but one, and a reader that cuts the
            // memory short would lose it.
            reu_ram_poke(0x1fffe, 0x5a);
            reu_io2_store(REU_INT_MASK, 0xe0);
            reu_io2_store(REU_COMMAND, 0x80); // armed
            // The result is kept while the expansion is switched off, so that a REU left on
            // doesn't affect the snapshots after it. An early return leaves it on, but snapshot_of
            // then ends the run.
            int r = reu_snapshot_write_module(s);
            return resources_set_int("REU", 0) < 0 ? -1 : r;
        }));
    put("ram-snapshot", "georam.vsf", std::string(1, '\0') + snapshot_of([](Snapshot *s) {
            if (resources_set_int("GEORAMsize", 64) < 0 || resources_set_int("GEORAM", 1) < 0) {
                return -1;
            }
            // By the GeoRAM's registers the odd address picks a 16 KB block and the even one a
            // 256-byte page in it. The byte stored next lands at 3 * 16384 + 17 * 256 + 16 =
            // 53520, in the last block of the 64 KB.
            georam_io2_store(1, 3);
            georam_io2_store(0, 17);
            georam_io1_store(0x10, 0xa5);
            int r = georam_snapshot_write_module(s);
            return resources_set_int("GEORAM", 0) < 0 ? -1 : r;
        }));
    put("ram-snapshot", "ramcart.vsf", std::string(1, '\0') + snapshot_of([](Snapshot *s) {
            if (resources_set_int("RAMCARTsize", 64) < 0 || resources_set_int("RAMCART", 1) < 0) {
                return -1;
            }
            ramcart_io1_store(0, 0x42);
            ramcart_io2_store(0xdf20, 0x99);
            int r = ramcart_snapshot_write_module(s);
            return resources_set_int("RAMCART", 0) < 0 ? -1 : r;
        }));
    // Plain memory contents instead of snapshots, with bit 7 of the selector set. The first fills
    // the whole 64 KB; the second stops after 1000 bytes, far short of the 128 KB used for the REU
    // above.
    put("ram-snapshot", "georam-image.img", std::string(1, '\x81') + std::string(64 * 1024, '\x3c'));
    put("ram-snapshot", "reu-image-short.img", std::string(1, '\x80') + std::string(1000, '\x11'));
    put("drive-snapshot", "drives.vsf", snapshot_of([](Snapshot *s) {
            return resources_set_int("DriveTrueEmulation", 1) < 0 ? -1 : drive_snapshot_write_module(s, 1, 0);
        }));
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
        // The source file is not copied: it is loaded and dumped again, so the seed has the form
        // that kbd_keymap_dump writes.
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
    // Emptied before the two items are made, so the archive holds just "Default" and "Other", and
    // emptied again after the save so that nothing of it is left for later steps.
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
    // Stands in for the machine's snapshot writer: the file gets the event module and no other,
    // which keeps the recordings small.
    Snapshot *s = snapshot_create(name, 0, 0, "C128");
    if (!s || event_snapshot_write_module(s, event_mode) < 0) {
        // When the create succeeded but the module failed, the open snapshot has to be given up
        // with snapshot_abort; when s is null there is nothing to give up.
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
    // No CPU loop runs here, so traps left pending by the start and stop of a recording are served
    // by hand. The loop goes on until the flag is clear, which also covers a trap requested by the
    // one just served.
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
        // Both recordings start from the same clock, so their events get the same times: unless a
        // trap moves it, the matrix at 6000, the joystick ports at 13000, and the restore key and
        // the attached image at 13900.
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
    // Later steps must not reach the stubs, and h ends with this function.
    event_set_hooks(nullptr);
}

// --- netplay: what one side sends, as the other side's input

static std::string drain(int fd)
{
    std::string got;
    char buffer[4096];
    ssize_t n;
    // Sender and reader share this thread, so what was sent already waits in the socket;
    // MSG_DONTWAIT ends the loop with an error once it is empty instead of blocking.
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
    // PAL timing: 985248 / 19656 gives about 50.12 frames a second.
    machine_timing.cycles_per_frame = 19656;
    machine_timing.cycles_per_second = 985248;
    netplay_set_timeout_ms(50);
    for (int sender_is_client : {0, 1}) {
        // fds[0] goes to netplay and fds[1] stays here as the far end; only fds[1] is closed by
        // this function.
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
        // A setting change is the name, a zero byte and a 32-bit little-endian value: 14 letters +
        // 1 + 4 = 19 bytes, ending in 1d 03 00 00. The zero is added as a string of its own, since
        // std::string doesn't count a literal's terminator.
        std::string setting = std::string("NetworkControl") + std::string(1, '\0');
        uint8_t value[4];
        bytes_put_le32(value, 0x31d);
        setting.append(reinterpret_cast<const char *>(value), 4);
        netplay_record_event(EV_SETTING_CHANGE, setting.data(), static_cast<unsigned>(setting.size()));
        netplay_end_of_frame();
        interrupt_ack_trap(main_interrupt_status, 0);
        // Read before netplay_disconnect, so nothing the disconnect may send gets into the seed.
        std::string sent = drain(fds[1]);
        netplay_disconnect();
        netplay_test_set_mode(NETPLAY_MODE_IDLE);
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
    // The file is opened for update, its first four unpacked bytes are replaced with "NUBO", and
    // zfile_close packs it again. The result of the close is checked, because the seed is the
    // repacked file.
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
        // Each record is 2 + 256 = 258 bytes: track 1, sectors 0 to 2, filled with 'A', 'B' and
        // 'C'. Three of them and the filled sector make 777 bytes.
        records += std::string(1, '\x01') + std::string(1, static_cast<char>(sector)) + std::string(256, 'A' + sector);
    }
    // 0x41 is track 1 with bit 6 set, which in zipcode means one fill byte instead of 256 stored
    // ones: sector 3 filled with 0x55.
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
    // In the relative file's name the byte after "L," is the record length itself, not a digit:
    // 0x40 means 64 bytes a record.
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

// --- disk images: the selector byte gives the size, the zeros are left out

// The image with its zeros at the end (or, at_end, at the start) left out.
static std::string compact(const std::string &image, bool at_end)
{
    // For the bytes 00 05 00, at_end gives 05 00 and the other way gives 00 05. An image of
    // nothing but zeros becomes an empty string both ways, as the find returns npos.
    if (at_end) {
        size_t first = image.find_first_not_of('\0');
        return first == std::string::npos ? std::string() : image.substr(first);
    }
    size_t last = image.find_last_not_of('\0');
    return last == std::string::npos ? std::string() : image.substr(0, last + 1);
}

static std::string created_image(int type)
{
    std::string path = scratch("blank.img");
    if (diskimage_create_image(path.c_str(), type) < 0) {
        fail("disk image creation");
    }
    std::string bytes = slurp(path);
    remove(path.c_str());
    return bytes;
}

static DiskImage *open_image(const std::string &path)
{
    // The type is -1, as it isn't known before diskimage_open has looked at the file. The name is
    // handed over as a heap copy and not freed here. The caller must pass the returned image to
    // close_image.
    DiskImage *image = diskimage_new();
    image->device = DISK_IMAGE_DEVICE_FS;
    image->type = -1;
    diskimage_media_create(image);
    diskimage_set_file_name(image, str_dup(path.c_str()));
    if (diskimage_open(image) < 0) {
        fail("disk image open");
    }
    return image;
}

static void close_image(DiskImage *image)
{
    // Undoes open_image in reverse order: the file is closed while its medium still exists, and
    // the structure is freed last.
    diskimage_close(image);
    diskimage_media_destroy(image);
    diskimage_free(image);
}

// A G64 of two tracks: the blank image's header with empty tables, then
// tracks 1 and 18 of the blank image appended by the track writer.
static std::string small_g64(const std::string &blank)
{
    std::string from = scratch("from.g64");
    std::string to = scratch("to.g64");
    fuzz::write_text(from, blank);
    // A G64 has a 4-byte offset and a 4-byte speed for each entry, hence 8 * G64_ENTRIES_WRITTEN
    // zeros. An offset of zero means that the track is absent, so the target image begins with no
    // tracks and each write has to append one.
    fuzz::write_text(to, blank.substr(0, G64_HEADER_LENGTH) + std::string(8 * G64_ENTRIES_WRITTEN, '\0'));
    DiskImage *source = open_image(from);
    DiskImage *target = open_image(to);
    for (unsigned int track : {1u, 18u}) {
        static uint8_t data[GCR_MAX_TRACK_SIZE];
        unsigned int size = 0;
        if (fsimage_gcr_read_track(source, track, data, &size) < 0
            || diskimage_write_gcr_track(target, track, size, nullptr, data) < 0) {
            fail("G64 track");
        }
    }
    // Both are closed before slurp, so that the appended tracks and their table entries are in the
    // file by then.
    close_image(source);
    close_image(target);
    std::string bytes = slurp(to);
    remove(from.c_str());
    remove(to.c_str());
    return bytes;
}

static void disk_images(void)
{
    diskimage_init();
    struct Blank {
        const char *file;
        int type;
        int selector;
        size_t size;
    };
    // The sizes are the formats' sector counts times 256: 683 for a D64, 690 for a D67, 1366 for a
    // D71, 3200 for a D81, 2083 for a D80 and 4166 for a D82; an X64 is a D64 behind a 64-byte
    // header.
    const Blank blanks[] = {
        {"d64.bin", DISK_IMAGE_TYPE_D64, 1, 174848},   {"d67.bin", DISK_IMAGE_TYPE_D67, 6, 176640},
        {"d71.bin", DISK_IMAGE_TYPE_D71, 7, 349696},   {"d81.bin", DISK_IMAGE_TYPE_D81, 9, 819200},
        {"d80.bin", DISK_IMAGE_TYPE_D80, 10, 533248},  {"d82.bin", DISK_IMAGE_TYPE_D82, 11, 1066496},
        {"x64.bin", DISK_IMAGE_TYPE_X64, 12, 174912},
    };
    for (const Blank &b : blanks) {
        std::string image = created_image(b.type);
        // Checked before the zeros go, because afterwards a wrong length couldn't be seen in the
        // seed.
        if (image.size() != b.size) {
            fail(b.file);
        }
        put("diskimage", b.file, std::string(1, static_cast<char>(b.selector)) + compact(image, false));
    }
    // error information behind the sectors: a read error on 18/0, a bad checksum on 1/0
    std::string errors(683, '\1');
    // Index 357 is 17 tracks of 21 sectors, so sector 0 of track 18. The fill value 1 stands for a
    // sector without an error.
    errors[357] = 4;
    errors[0] = 5;
    // The error bytes sit at the end, so here it is the zeros at the start that are dropped, and
    // the errors keep their place counted from the end.
    put("diskimage", "d64-errors.bin", std::string(1, '\x12') + compact(created_image(DISK_IMAGE_TYPE_D64) + errors, true));
    std::string errors71(1366, '\1');
    // The second side starts at 683, and 1000 - 683 = 317 = 15 * 21 + 2, so this is sector 2 of
    // that side's 16th track, track 51.
    errors71[1000] = 9;
    put("diskimage", "d71-errors.bin", std::string(1, '\x18') + compact(created_image(DISK_IMAGE_TYPE_D71) + errors71, true));
    put("diskimage", "d64-40-tracks.bin", std::string(1, '\x03'));
    put("diskimage", "d64-read-only.bin", std::string(1, '\x41'));
    std::string g64 = small_g64(created_image(DISK_IMAGE_TYPE_G64));
    put("diskimage", "g64.bin", std::string(1, '\0') + g64);
    put("diskimage", "g64-gcr-image.bin", std::string(1, '\x20') + g64);
}

// --- tapes

static std::vector<uint8_t> program_bytes(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; i++) {
        // The values run 1, 8, 15 and so on and wrap at 256: index 36 gives 253, index 37 gives 4.
        // As 7 is odd, all 256 values occur before the first one comes again.
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    return bytes;
}

static void tap_files(void)
{
    // the first byte: the pulse bounds and what runs (see the target)
    const std::string tape_walk(1, '\x00');
    const std::string tape_walk_reposition(1, '\x02');
    const std::string every_pulse(1, '\x04');
    const std::string turbo_pilot(1, '\x24');
    const std::string either_pilot_wide(1, '\x45');
    const std::string header_search(1, '\x64');
    const std::string second_file(1, '\x0e');
    tapetest::TapWriter program;
    program.cbm_program("GAME", 0x1c01, program_bytes(40));
    put("tap", "cbm-program.tap", header_search + program.image());
    put("tap", "cbm-program-walk.tap", tape_walk_reposition + program.image());
    tapetest::TapWriter data;
    data.cbm_data_file("DATA", program_bytes(200));
    put("tap", "cbm-data-file.tap", tape_walk + data.image());
    tapetest::TapWriter turbo;
    turbo.turbo_program("FAST", 0x0801, program_bytes(30));
    put("tap", "turbo-program.tap", turbo_pilot + turbo.image());
    // The writer goes on behind what it already holds, so this image has the turbo program first
    // and the CBM program second.
    turbo.cbm_program("SLOW", 0x0801, program_bytes(10));
    put("tap", "turbo-then-cbm.tap", second_file + turbo.image());
    tapetest::TapWriter gaps;
    // In a version 0 TAP a zero byte only says that a pulse was too long to count, with no length
    // behind it. The version is set before the first pulse, as later versions store such gaps with
    // their length.
    gaps.version = 0;
    gaps.pilot(50);
    gaps.pulse(0);
    gaps.pilot(50);
    put("tap", "version-0-gaps.tap", every_pulse + gaps.image());
    tapetest::TapWriter c16;
    c16.version = 2;
    c16.system = 2;
    c16.pilot(40);
    c16.long_gap(30000);
    c16.pilot(40);
    put("tap", "c16-half-waves.tap", either_pilot_wide + c16.image());
    std::string blank = scratch("blank.tap");
    if (image_create(blank.c_str(), 1531) < 0) {
        fail("blank TAP");
    }
    put_file("tap", "blank.tap", tape_walk, blank);
}

// A T64 archive written from the format: header, directory, data.
static std::string t64_archive(const std::vector<std::string> &names, int unused_entries)
{
    // Unused entries count towards the directory's size but not towards the files in use: three
    // names and two spares give 5 at offset 34 and 3 at offset 36.
    int entries = static_cast<int>(names.size()) + unused_entries;
    std::string out(64, '\0');
    out.replace(0, 19, "C64 tape image file");
    out[32] = 0x01;
    out[33] = 0x01;
    out[34] = static_cast<char>(entries);
    out[36] = static_cast<char>(names.size());
    out.replace(40, 9, "NUBO TAPE");
    std::string directory;
    std::string contents;
    // Data begins behind the 64-byte header and all entries, used or not: with five entries at 64
    // + 160 = 224. The three files of the second seed have 20, 30 and 40 bytes, so they start at
    // 224, 244 and 274.
    long data_start = 64 + 32L * entries;
    for (size_t i = 0; i < names.size(); i++) {
        std::string entry(32, '\0');
        uint16_t start = static_cast<uint16_t>(0x0801 + 0x100 * i);
        uint16_t length = static_cast<uint16_t>(20 + 10 * i);
        uint32_t at = static_cast<uint32_t>(data_start + static_cast<long>(contents.size()));
        entry[0] = 1;
        entry[1] = static_cast<char>(0x82);
        entry[2] = static_cast<char>(start & 0xff);
        entry[3] = static_cast<char>(start >> 8);
        // The end address is one past the last byte: the third file, i = 2, loads at 0x0a01 and
        // has 40 bytes, so it ends at 0x0a29.
        entry[4] = static_cast<char>((start + length) & 0xff);
        entry[5] = static_cast<char>((start + length) >> 8);
        for (int k = 0; k < 4; k++) {
            entry[8 + k] = static_cast<char>((at >> (8 * k)) & 0xff);
        }
        // Names are padded with blanks to 16. A longer one isn't allowed: 16 - size is unsigned,
        // would wrap to a huge count and make std::string throw.
        std::string name = names[i] + std::string(16 - names[i].size(), ' ');
        entry.replace(16, 16, name);
        directory += entry;
        std::vector<uint8_t> bytes = program_bytes(length);
        contents.append(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    }
    directory += std::string(32L * unused_entries, '\0');
    return out + directory + contents;
}

static void t64_files(void)
{
    put("t64", "one-file.t64", t64_archive({"GAME"}, 0));
    put("t64", "three-files.t64", t64_archive({"FIRST", "SECOND", "THIRD"}, 2));
}

// Cartridges: a selector byte (0 CRT, 1 raw 8 KB, 2 raw 16 KB, 3-7 the raw
// images of Epyx Fastload, Westermann, Warpspeed, Structured Basic and the
// IEEE-488 interface), then the file.
static void cartridge_files(void)
{
    using test::CrtChip;
    test::CrtHeader generic;
    put("cartridge", "generic-8kb.crt", std::string(1, '\0') + test::crt_file(generic, {{.load = 0x8000, .size = 0x2000}}));
    put("cartridge", "generic-16kb.crt", std::string(1, '\0') + test::crt_file(generic, {{.load = 0x8000, .size = 0x4000}}));
    put("cartridge", "ultimax.crt", std::string(1, '\0') + test::crt_file(generic, {{.load = 0xf000, .size = 0x1000}}));
    put("cartridge", "ultimax-roml.crt",
        std::string(1, '\0')
            + test::crt_file(generic, {{.load = 0x8000, .size = 0x2000}, {.load = 0xe000, .size = 0x2000}}));
    test::CrtHeader ar;
    ar.hardware_type = 1;
    put("cartridge", "action-replay.crt",
        std::string(1, '\0') + test::crt_file(ar, {{.bank = 0}, {.bank = 1}, {.bank = 2}, {.bank = 3}}));
    // 8194 is 8 KB with two bytes in front. The Epyx seed further down takes substr(2), which
    // leaves exactly 8192.
    std::string raw8(8194, '\0');
    for (size_t i = 0; i < raw8.size(); i++) {
        raw8[i] = static_cast<char>(test::crt_pattern(0, static_cast<uint32_t>(i)));
    }
    put("cartridge", "raw-8kb-with-address.bin", std::string(1, '\1') + raw8);
    put("cartridge", "raw-16kb.bin", std::string(1, '\2') + std::string(16384, '\x55'));
    // banked cartridges: the last bytes of their last packet are the
    // target's register accesses
    struct Banked {
        const char *file;
        int type;
        std::vector<CrtChip> chips;
    } banked[] = {
        {"bank-switch-off.crt", 19, {{.bank = 0}, {.bank = 1}, {.bank = 2}, {.bank = 3}}},
        {"bank-by-value-16kb.crt", 5, {{.bank = 0}, {.bank = 1, .load = 0xa000}}},
        {"super-games.crt", 8, {{.bank = 0, .size = 0x4000}, {.bank = 1, .size = 0x4000}}},
        {"zaxxon.crt", 18, {{.bank = 0, .size = 0x1000}, {.bank = 0, .load = 0xa000}, {.bank = 1, .load = 0xa000}}},
        {"magic-formel.crt", 14,
         {{.bank = 0}, {.bank = 1}, {.bank = 2}, {.bank = 3}, {.bank = 4}, {.bank = 5}, {.bank = 6}, {.bank = 7}}},
        {"dela-ep64.crt", 24, {{.bank = 0}, {.bank = 1}, {.bank = 8}}},
        {"rex-ep256.crt", 27, {{.bank = 0}, {.bank = 1, .size = 0x8000}, {.bank = 3, .size = 0x4000}}},
    };
    for (const Banked &b : banked) {
        // The header is made anew for each row, and only its hardware type differs. Fields a chip
        // leaves out, such as load or size, keep the defaults of CrtChip.
        test::CrtHeader h;
        h.hardware_type = b.type;
        put("cartridge", b.file, std::string(1, '\0') + test::crt_file(h, b.chips));
    }
    put("cartridge", "raw-epyx.bin", std::string(1, '\3') + raw8.substr(2));
    put("cartridge", "raw-ieee488.bin", std::string(1, '\7') + std::string(4096, '\x60'));
}

// IDE64: a program of three-byte steps (its length first), then the disk
// image. MMC64: the read-only flag, a program of two-byte steps (its length
// first), then the card image.
static void ide64_step(std::string &program, int kind, int offset, int value)
{
    program += static_cast<char>(kind);
    program += static_cast<char>(offset);
    program += static_cast<char>(value);
}

static void ide64_register(std::string &program, int reg, int value)
{
    // Two steps for one register: the value goes to offset 0x30 first, then a store at 0x20 + reg
    // follows. ide64_register(program, 7, 0xec) gives 00 30 ec 00 27 00. The second step's own
    // value is 0, as the first has already supplied the real one.
    ide64_step(program, 0, 0x30, value);
    ide64_step(program, 0, 0x20 + reg, 0);
}

static std::string ide64_input(const std::string &program, const std::string &image)
{
    std::string input;
    // The length is 16 bits, low byte first, so a program may have up to 65535 bytes. The first
    // seed's has 288 (0x120), so its input starts with 20 01.
    input += static_cast<char>(program.size() & 0xff);
    input += static_cast<char>(program.size() >> 8);
    return input + program + image;
}

static void storage_files(void)
{
    // a "C64-IDE V" image of 64 sectors: identify, read two sectors by CHS,
    // write one by LBA, then the clock's RAM burst
    std::string chs(64 * 512, '\0');
    memcpy(&chs[0], "C64-IDE V", 9);
    chs[17] = 3;
    chs[18] = 1;
    chs[19] = 8;
    std::string program;
    // In the ATA register set 2 is the sector count, 3 the sector number, 6 the drive and head
    // with 0x40 for LBA, and 7 the command. Writing the command starts it, so register 7 comes
    // last in each group: 0xec identifies, 0x20 reads, 0x30 writes.
    ide64_register(program, 7, 0xec);
    ide64_step(program, 3, 0, 0);
    ide64_register(program, 2, 2);
    ide64_register(program, 3, 1);
    ide64_register(program, 6, 0);
    ide64_register(program, 7, 0x20);
    ide64_step(program, 3, 0, 0);
    ide64_step(program, 3, 0, 0);
    ide64_register(program, 2, 1);
    ide64_register(program, 3, 5);
    ide64_register(program, 6, 0x40);
    ide64_register(program, 7, 0x30);
    ide64_step(program, 3, 0, 1);
    ide64_step(program, 0, 0xfb, 2);
    // Sends 0xff one bit at a time from the lowest; each of the eight values is 1. The 64 steps
    // after it are of kind 1 at the same offset, enough for the bits of eight bytes.
    for (int bit = 0; bit < 8; bit++) {
        ide64_step(program, 0, 0x5f, (0xff >> bit) & 1);
    }
    for (int i = 0; i < 64; i++) {
        ide64_step(program, 1, 0x5f, 0);
    }
    ide64_step(program, 2, 0x12, 0x34);
    put("ide64", "chs-read-write.bin", ide64_input(program, chs));
    // an LBA "C64 CFS V" header, a read past its capacity
    std::string lba(8 * 512, '\0');
    lba[4] = 0x40;
    lba[7] = 8;
    memcpy(&lba[8], "C64 CFS V", 9);
    // Emptied first, or the steps of the CHS program would run again in front of these.
    program.clear();
    // The image has sectors 0 to 7. The read of 9 lies past the end; the read of 7 that follows,
    // the last sector, runs on the state that the first one left.
    ide64_register(program, 3, 9);
    ide64_register(program, 6, 0x40);
    ide64_register(program, 7, 0x20);
    ide64_register(program, 3, 7);
    ide64_register(program, 7, 0x20);
    ide64_step(program, 3, 0, 0);
    put("ide64", "lba.bin", ide64_input(program, lba));

    std::string card(4096, '\0');
    for (size_t i = 0; i < card.size(); i++) {
        card[i] = static_cast<char>(i * 3);
    }
    auto frame = [](std::string &p, int cmd, uint32_t arg) {
        // An SD command as sent over SPI: 0xff, the command byte, the argument with its high byte
        // first, the checksum byte, then zeros. Each goes out as a step of two bytes, 0 and the
        // value, so a frame takes 20 bytes, or 18 for 0x50, which stops one byte earlier.
        const uint8_t bytes[10] = {0xff, static_cast<uint8_t>(cmd), static_cast<uint8_t>(arg >> 24),
                                   static_cast<uint8_t>(arg >> 16), static_cast<uint8_t>(arg >> 8),
                                   static_cast<uint8_t>(arg), 0x95, 0, 0, 0};
        for (int i = 0; i < (cmd == 0x50 ? 9 : 10); i++) {
            p += '\0';
            p += static_cast<char>(bytes[i]);
        }
    };
    std::string spi;
    frame(spi, 0x40, 0);
    spi += "\x03\x01";
    frame(spi, 0x41, 0);
    frame(spi, 0x50, 512);
    // The arguments are byte addresses: 0x200 is block 1 and, in the write below, 0x400 is block 2
    // of the card's eight 512-byte blocks.
    frame(spi, 0x51, 0x200);
    spi += "\x03\x41";
    frame(spi, 0x58, 0x400);
    // 0xfe is the token that opens an SD data block; the 512 bytes follow it, and behind them two
    // zero bytes take the place of the checksum.
    spi += std::string("\0\xfe", 2);
    for (int i = 0; i < 512; i++) {
        spi += '\0';
        spi += static_cast<char>(i);
    }
    spi += std::string("\0\0\0\0\x01\0", 6);
    spi += "\x02\x10";
    // The flag, then the program's length, low byte first. The program has 1136 bytes (0x470), so
    // the length bytes are 70 04; 1024 of them are the written block's steps.
    std::string input(1, '\0');
    input += static_cast<char>(spi.size() & 0xff);
    input += static_cast<char>(spi.size() >> 8);
    put("mmc64", "read-write.bin", input + spi + card);
    input[0] = 1;
    // Only the flag and the card change. With 1000 bytes the card ends inside block 1, so the read
    // from 512 runs over its end and the write at 1024 starts behind it.
    put("mmc64", "read-only.bin", input + spi + card.substr(0, 1000));
}

// The tape modules as the machine's snapshot writes them, with a tape playing.
static void tape_snapshots(void)
{
    tapetest::TapWriter w;
    w.cbm_program("GAME", 0x1c01, program_bytes(20));
    std::string tap = scratch("deck.tap");
    fuzz::write_text(tap, w.image());
    std::string t64 = scratch("deck.t64");
    fuzz::write_text(t64, t64_archive({"GAME"}, 0));
    struct Case {
        const char *file;
        const std::string *image;
        int save_images;
        char selector;
    };
    const Case cases[] = {
        {"tap-with-image.vsf", &tap, 1, '\0'},
        {"tap-state.vsf", &tap, 0, '\x01'},
        {"t64-state.vsf", &t64, 0, '\x02'},
    };
    for (const Case &c : cases) {
        if (tape_image_attach(1, c.image->c_str()) < 0) {
            fail("tape attach");
        }
        // Compares addresses, not names: only the TAP cases get the deck started and the motor
        // turned on.
        if (c.image == &tap) {
            datasette_control(DATASETTE_CONTROL_START);
            datasette_set_motor(1);
        }
        std::string path = scratch("tape.vsf");
        Snapshot *s = snapshot_create(path.c_str(), 1, 0, "C128");
        if (!s || tape_snapshot_write_module(s, c.save_images) < 0 || snapshot_close(s) < 0) {
            fail("tape snapshot");
        }
        // The snapshot is closed by now, so the tape may stop. The image is detached before the
        // next case attaches its own in the same place.
        datasette_set_motor(0);
        tape_image_detach_internal(1);
        put_file("tape-snapshot", c.file, std::string(1, c.selector), path);
    }
    remove(tap.c_str());
    remove(t64.c_str());
}

// --- P00 containers, written by the file layer

static void p00_files(void)
{
    std::string dir = scratch("p00");
    std::filesystem::create_directories(dir);
    struct Container {
        const char *cbm_name;
        unsigned int type;
        const char *host_name;
        char selector;
    };
    // host_name is what the file layer is expected to make of cbm_name: the blank dropped, and
    // .S00 for type 1. If it made another name, slurp would not find the file and the run would
    // end.
    const Container containers[] = {
        {"GAME", 2, "GAME.P00", '\0'},
        {"DATA FILE", 1, "DATAFILE.S00", '\x05'},
    };
    for (const Container &c : containers) {
        FileioInfo *info = fileio_open(c.cbm_name, dir.c_str(), FILEIO_FORMAT_P00, FILEIO_COMMAND_WRITE, c.type);
        if (!info) {
            fail("P00 container");
        }
        std::vector<uint8_t> bytes = program_bytes(40);
        fileio_write(info, bytes.data(), static_cast<unsigned int>(bytes.size()));
        fileio_close(info);
        std::string path = dir + "/" + c.host_name;
        put_file("p00", (std::string(c.host_name) + ".bin").c_str(), std::string(1, c.selector), path);
    }
    std::filesystem::remove_all(dir);
    put("p00", "raw.bin", std::string(1, '\x07') + std::string("\x01\x08\x0b\x08\x0a\x00\x99\x22HI\x22\x00\x00\x00", 15));
}

// --- fliplists, saved by the fliplist's own writer

static void fliplist_files(void)
{
    struct Image {
        unsigned int unit;
        const char *name;
    };
    struct List {
        const char *file;
        char selector; // see the target: the unit loaded into, attach, rings filled before
        int saved_unit;
        std::vector<Image> images;
    };
    const List lists[] = {
        {"all-units.yfl", '\x04', -1, {{8, "disk1.d64"}, {8, "disk2.d64"}, {8, "disk 3.d71"}, {9, "other.d81"},
                                        {11, "/images/last.g64"}}},
        {"unit-9-over-filled.yfl", '\x11', 8, {{8, "side a.d64"}, {8, "side b.d64"}}},
        {"attach.yfl", '\x0c', -1, {{10, "boot.d64"}, {10, "data.d64"}}},
    };
    std::string path = scratch("saved.yfl");
    for (const List &l : lists) {
        // All four rings are emptied first, so the saved list holds none of the images of the list
        // before.
        for (unsigned int u = 8; u <= 11; u++) {
            fliplist_clear(u);
        }
        for (const Image &image : l.images) {
            // fliplist_add_current_image is given no image name, so the current one has to be set
            // before each add.
            fliplist_set_current(image.unit, image.name);
            fliplist_add_current_image(image.unit);
        }
        if (fliplist_save_file(l.saved_unit, path.c_str()) < 0) {
            fail("fliplist");
        }
        put_file("fliplist", l.file, std::string(1, l.selector), path);
    }
    fliplist_shutdown();
    // a file from another host: CR LF, blank lines, names before any unit, a unit out of range
    put("fliplist", "crlf-no-unit.yfl", std::string(1, '\x14') +
        "# Nubo fliplist file\r\n\r\nfirst.d64\r\n  \t\r\nUNIT 12\r\nsecond.d71  \r\nUNIT 9\r\nthird.d81\r\n");
}

// --- DOS channel programs: operations of the dos-channel target

// One operation: the kind, the channel, the length, the bytes.
static std::string dos_op(unsigned int kind, unsigned int channel, const std::string &bytes)
{
    std::string op;
    // The kind takes the low four bits and the channel the high four. dos_command("V") gives f0 01
    // 56 and dos_load(0, "$") gives 01 01 24. Longer bytes are cut at 255 together with the
    // length, so the next operation is still found at its place.
    op += static_cast<char>(kind | (channel << 4));
    op += static_cast<char>(bytes.size() > 255 ? 255 : bytes.size());
    return op + bytes.substr(0, 255);
}

static std::string dos_command(const std::string &text) { return dos_op(0, 15, text); }
static std::string dos_load(unsigned int channel, const std::string &name) { return dos_op(1, channel, name); }

static std::string dos_save(unsigned int channel, const std::string &name, const std::string &data)
{
    // The name's length goes in front because name and data share one operation. Saving "PROG" on
    // channel 1 with 202 bytes of data gives 1 + 4 + 202 = 207 bytes, so the operation starts with
    // 12 cf 04.
    return dos_op(2, channel, std::string(1, static_cast<char>(name.size())) + name + data);
}

static std::string program_text(size_t n)
{
    std::vector<uint8_t> bytes = program_bytes(n);
    // The load address 0x0801 comes first, so the result is two bytes longer than n:
    // program_text(200) has 202.
    return std::string("\x01\x08", 2) + std::string(bytes.begin(), bytes.end());
}

static void dos_channel_programs(void)
{
    struct Program {
        const char *file;
        int selector;
        std::string ops;
    };
    const std::string data = program_text(200);
    // Commands with a zero byte inside are built with an explicit length, since a plain literal
    // would end there. P 03 05 00 01 positions channel 3 at record 5, low byte first, byte 1; the
    // record length after "REL,L," is the raw byte 0x20, so 32.
    const Program programs[] = {
        {"save-load-scratch.bin", 0,
         dos_save(1, "PROG", data) + dos_load(0, "PROG") + dos_load(0, "$") + dos_command("S:PROG") +
             dos_op(7, 15, "")},
        {"rename-copy-validate.bin", 0,
         dos_save(1, "ONE", data) + dos_save(1, "TWO,S,W", data.substr(0, 90)) + dos_command("R:THREE=ONE") +
             dos_command("C:JOINED=THREE,TWO") + dos_command("V") + dos_load(0, "$:J*") + dos_command("I") +
             dos_command("N:NEW DISK,ND")},
        {"blocks.bin", 0,
         dos_op(3, 2, "#") + dos_command("B-R 2 0 18 0") + dos_op(4, 2, "\x10") + dos_command("B-P 2 0") +
             dos_op(5, 2, data.substr(0, 60)) + dos_command("B-W 2 0 17 0") + dos_command("U1:2 0 18 1") +
             dos_command("B-A 0 17 5") + dos_command("B-F 0 17 5") + dos_command(std::string("M-R\x00\xff\x10", 6)) +
             dos_command("UJ") + dos_op(6, 2, "")},
        {"relative.bin", 0,
         dos_op(3, 3, "REL,L," + std::string(1, '\x20')) + dos_command(std::string("P\x03\x05\x00\x01", 5)) +
             dos_op(5, 3, "RECORD FIVE") + dos_command(std::string("P\x03\x02\x00\x01", 5)) + dos_op(4, 3, "\x02") +
             dos_op(6, 3, "")},
        {"append-replace.bin", 0,
         dos_save(2, "LOG,S,W", "first") + dos_save(2, "LOG,S,A", " second") + dos_save(1, "@0:LOG,S,W", "third") +
             dos_load(2, "LOG,S,R") + dos_save(1, "LOG", "refused")},
        {"read-only.bin", 8, dos_save(1, "NEW", data) + dos_command("S:*") + dos_command("V") + dos_load(0, "$")},
        {"host-raw-names.bin", 1,
         dos_save(1, "A\rB", data) + dos_load(0, "A\rB") + dos_save(1, "X\x05Y", "1") + dos_save(1, "X\x06Y", "2") +
             dos_save(1, "@:X\x06Y", "3") + dos_command("R:RENAMED=A\rB") + dos_command("S:X*") +
             dos_load(0, "$")},
        {"host-folders.bin", 1,
         dos_command("MD:SUB") + dos_command("CD:SUB") + dos_save(1, "INSIDE", data) + dos_command("CD\x5f") +
             dos_load(0, "$:SUB/*") + dos_command("CD//SUB") + dos_command("/:PART,ABCD,C") +
             dos_command("RD:PART") + dos_command("UI") + dos_command(std::string("M-R\x00\x80\x08", 6))},
        {"host-escapes.bin", 1,
         dos_save(1, "../SENTINEL,S,W", "x") + dos_save(1, "OUT/SECRET", "x") + dos_save(1, "@:SENTINEL", "x") +
             dos_command("CD:../OUTSIDE") + dos_command("MD:OUT/NEW") + dos_load(0, "$:OUT/*") +
             dos_command("S:OUT") + dos_command("R:OUT=PROGRAM") + dos_save(2, "ABS/SECRET,S,A", "x") +
             dos_command("RD:ABS/INNER")},
        {"host-p00.bin", 7,
         dos_save(1, "MY PROGRAM", data) + dos_load(0, "MY PROGRAM") + dos_load(0, "PROG*") +
             dos_command("R:YOURS=MY PROGRAM") + dos_command("S:YOURS") + dos_load(0, "$")},
    };
    for (const Program &p : programs) {
        put("dos-channel", p.file, std::string(1, static_cast<char>(p.selector)) + p.ops);
    }
}

// --- bus programs of the vdrive-bus target: the same operations, kind 7
// detaching and attaching the image again

static void vdrive_bus_programs(void)
{
    static const char *const names[8] = {"d64", "d67", "d71", "d80", "d81", "d82", "x64", "g64"};
    // 302 bytes with the load address, more than one operation holds. Saving "NEW" keeps 255 - 1 -
    // 3 = 251 of them, and "@0:PROG" keeps 247.
    const std::string data = program_text(300);
    const std::string reattach = dos_op(7, 0, "");
    // The position in names is the selector, so reordering the table changes what the seeds mean.
    // It stays below 8, which leaves bit 3 free for write protection: d71 is 02, and 0a when
    // protected.
    for (int format = 0; format < 8; format++) {
        const std::string base = names[format];
        // the populated files: read each, the directory, the relative file's records
        put("vdrive-bus", (base + "-read.bin").c_str(),
            std::string(1, static_cast<char>(format)) + dos_load(0, "$") + dos_load(0, "PROG") +
                dos_load(2, "TEXT,S,R") + dos_load(3, "USER,U,R") + dos_op(3, 4, "RECORDS") +
                dos_command(std::string("P\x04\x1e\x00\x01", 5)) + dos_op(4, 4, "\x02") + dos_op(6, 4, "") +
                dos_load(0, "GONE"));
        // writes, a replace, a scratch, the disk checked, and attached again
        put("vdrive-bus", (base + "-write.bin").c_str(),
            std::string(1, static_cast<char>(format)) + dos_save(1, "NEW", data) + dos_save(1, "@0:PROG", data) +
                dos_command("S:TEXT") + dos_command("C:COPY=USER") + dos_command("R:RENAMED=NEW") +
                dos_command("V") + reattach + dos_load(0, "$") + dos_load(0, "COPY,U"));
        // write-protected: every write refused
        put("vdrive-bus", (base + "-protected.bin").c_str(),
            std::string(1, static_cast<char>(format | 8)) + dos_save(1, "NEW", data) + dos_command("S:*") +
                dos_op(3, 5, "MORE,L,\x10") + dos_command("N:WIPED,WP") + dos_load(0, "$"));
    }
    // patched: the first directory block's link pointing at itself on a D64
    std::string patch;
    // A patch is 0x10, the offset in three bytes, low byte first, a count and the new bytes: 10 00
    // 66 01 02 12 01. The offset is (17 * 21 + 1) * 256 = 91648 = 0x16600, and 12 01 is track 18,
    // sector 1, the block itself.
    patch += static_cast<char>(0x10);
    const unsigned int offset = 0x16600; // track 18, sector 1
    patch += static_cast<char>(offset & 0xff);
    patch += static_cast<char>((offset >> 8) & 0xff);
    patch += static_cast<char>(offset >> 16);
    patch += static_cast<char>(2);
    patch += std::string("\x12\x01", 2);
    put("vdrive-bus", "d64-patched-loop.bin", patch + dos_load(0, "$") + dos_load(0, "PROG") + dos_command("V"));
}

// --- bus programs of the host-drive target

static void host_drive_programs(void)
{
    struct Program {
        const char *file;
        int selector;
        std::string ops;
    };
    const std::string data = program_text(200);
    // The order inside a program matters: in containers.bin a file is saved, loaded by pattern,
    // renamed and then scratched under its new name, so each step is meant to find what the one
    // before it left.
    const Program programs[] = {
        {"read-all.bin", 2,
         dos_load(0, "$") + dos_load(0, "PROGRAM") + dos_load(0, "STORED PROGRAM") + dos_load(2, "NOTES,S,R") +
             dos_load(0, "TAPED") + dos_load(0, "$:GAMES/*") + dos_load(0, "GAMES/INSIDE")},
        {"links.bin", 2,
         dos_load(0, "SECRETLINK") + dos_load(0, "$:UP/*") + dos_load(0, "UP/SENTINEL*") + dos_load(0, "$:TOP/*") +
             dos_load(0, "BESIDE/SECRET*") + dos_load(0, "SECRET") + dos_command("CD:UP") + dos_load(0, "$") +
             dos_command("CD:BESIDE") + dos_load(0, "*")},
        {"writes.bin", 1,
         dos_save(1, "NEW", data) + dos_save(1, "@:NEW", data) + dos_save(1, "UP/ESCAPE", data) +
             dos_save(1, "BESIDE/ESCAPE", data) + dos_save(2, "SECRETLINK,S,A", "x") + dos_command("S:SECRETLINK") +
             dos_command("R:UP=NEW") + dos_command("MD:TOP/NEW") + dos_command("RD:BESIDE") + dos_load(0, "$")},
        {"containers.bin", 7,
         dos_load(0, "$") + dos_load(0, "STORED*") + dos_save(1, "ANOTHER ONE", data) + dos_load(0, "ANOTHER*") +
             dos_command("R:RENAMED=ANOTHER ONE") + dos_command("S:RENAMED") + dos_load(0, "LINKED*")},
    };
    for (const Program &p : programs) {
        put("host-drive", p.file, std::string(1, static_cast<char>(p.selector)) + p.ops);
    }
}

// --- damaged media of the damaged-disk target

static void damaged_media(void)
{
    fuzz::PopulatedDisk *disks = fuzz::populated_disks();
    for (int i = 0; i < fuzz::POPULATED_DISKS; i++) {
        const fuzz::PopulatedDisk &d = disks[i];
        const std::string blocks = d.image.substr(d.header, 4 * 256);
        const std::string base = d.extension;
        // undamaged: the drive's own header and first directory blocks
        put("damaged-disk", (base + "-intact.bin").c_str(), std::string(1, static_cast<char>(i)) + blocks);
        // the second block linked to itself, write-protected
        std::string loop = blocks;
        // The first block's link names the second one, so copying it into the second block's link
        // bytes makes that block its own successor.
        loop[256] = blocks[0];
        loop[257] = blocks[1];
        put("damaged-disk", (base + "-loop.bin").c_str(), std::string(1, static_cast<char>(i | 0x10)) + loop);
        // links and entries out of every range
        std::string wild = blocks;
        // 24 entries of 32 bytes from the second block on. Byte 2, the file type, is left as it
        // was, so an entry in use stays in use while its track becomes 99 and its sector 255.
        // Bytes 0 and 1 are the chain link in a block's first entry.
        for (size_t at = 256; at < wild.size(); at += 32) {
            wild[at] = static_cast<char>(0xff);
            wild[at + 1] = static_cast<char>(0xfe);
            if (at + 5 < wild.size()) {
                wild[at + 3] = static_cast<char>(0x63);
                wild[at + 4] = static_cast<char>(0xff);
            }
        }
        put("damaged-disk", (base + "-wild.bin").c_str(), std::string(1, static_cast<char>(i)) + wild);
    }
    // a T64 directory of two entries, one pointing past the end
    std::string dir(64, '\0');
    for (int e = 0; e < 2; e++) {
        // The first entry runs from 0x0801 to 0x080e, 13 bytes at 0x80, which is right behind a
        // 64-byte header and two entries. The second ends at 0xffff and its data would start at
        // 0x7fff, far past the end.
        char *p = &dir[32 * e];
        p[0] = 1;
        p[1] = static_cast<char>(0x82);
        p[2] = 0x01;
        p[3] = 0x08;
        p[4] = static_cast<char>(e ? 0xff : 0x0e);
        p[5] = static_cast<char>(e ? 0xff : 0x08);
        p[8] = static_cast<char>(e ? 0xff : 0x80);
        p[9] = static_cast<char>(e ? 0x7f : 0x00);
        memcpy(p + 16, e ? "PAST THE END    " : "FIRST           ", 16);
    }
    put("damaged-disk", "t64-directory.bin", std::string(1, '\x08') + dir + "\x0b\x08\x0a\x00\x99\x22HI\x22\x00\x00\x00");
    // a TAP of a short pilot and a few bytes' pulses
    std::string pulses(600, '\x2f');
    for (int i = 0; i < 200; i++) {
        pulses += static_cast<char>(i & 1 ? 0x42 : 0x56);
    }
    put("damaged-disk", "tap-pilot.bin", std::string(1, '\x09') + pulses);
}

// --- command and label files of the monitor-files target

static void monitor_files(void)
{
    struct File {
        const char *name;
        int selector;
        const char *text;
    };
    // Each row is a whole command or label file, one entry a line. In host-files.bin the order
    // counts: 2000 to 20ff is saved, loaded again at 3000, and then compared with the original.
    static const File files[] = {
        {"host-files.bin", 0,
         "load \"prog.prg\" 0\nbload \"data.bin\" 0 2000\nm 2000 2010\nsave \"saved.prg\" 0 0801 0810\n"
         "bsave \"saved.bin\" 0 2000 20ff\nbload \"saved.bin\" 0 3000\nc 2000 20ff 3000\nsave_labels \"out.lbl\"\n"},
        {"disk.bin", 0,
         "@$\n@$:P*\nload \"PROG\" 8\nsave \"COPY\" 8 0801 0900\n@s:TEXT\n@v\nblock_read 12 0\nblock_read 12 1 2000\n"
         "m 2000 20ff\nblock_write 12 1 2000\n@i\n@$\n"},
        {"protected-disk.bin", 2, "save \"NEW\" 8 0801 0900\n@s:*\nblock_write 12 0 2000\n@n:gone,xx\n@$\n"},
        {"nested.bin", 0, "m 1000 1010\npb \"more.mon\"\npb \"input.mon\"\nll \"labels.lbl\"\nshl\nrecord \"rec.txt\"\nr\nstop\nm 0\n"},
        {"labels.bin", 1, "al C:1000 .start\nal C:2000 .data\nal 8:0300 .drive\nal C:ffff .top\nal C:zz .bad\nlabels\n"},
        {"escapes.bin", 0, "load \"../x\" 0\ncd \"..\"\nx\nbsave \"/tmp/x\" 0 0 1\nm 1000\n"},
    };
    for (const File &f : files) {
        put("monitor-files", f.name, std::string(1, static_cast<char>(f.selector)) + f.text);
    }
}

// --- autostart names of the autostart-name target

static void autostart_names(void)
{
    static const char *const names[] = {
        "disk.d64:prog", "disk.d64:pr$4fg", "disk.d64:$", "disk.d64:p*", "disk.d64:$41$42$", "game.d64:records",
        "a:b:user",      "disk.d64",        "missing:prog", "disk.d64:$123456789abcdef$g",
    };
    int n = 0;
    // Ten names give name-0.txt to name-9.txt. The number is the place in the table, so a name put
    // in the middle renames all the seeds after it.
    for (const char *name : names) {
        put("autostart-name", ("name-" + std::to_string(n++) + ".txt").c_str(), name);
    }
}

// --- monitor command lines

static void monitor_lines(void)
{
    static const char *const lines[] = {
        "m 1000 10ff",
        "d e000 e020",
        "a 1000 lda #$01",
        "r pc=1000, a=ff, x=10",
        "break 1000 if a == $10",
        "f 2000 20ff 01 02 03",
        "h c000 cfff 20 d2 ff",
        "t 1000 1100 2000",
        "c 1000 1100 2000",
        "~ $ffff",
        "p 1 + 2 * 3",
        "io",
        "bank rom; m ff00 ff10",
        "cpu z80",
        "d 0 10",
        "i 0400 0500",
        "mc 2000",
        "ms 3000",
        "al .start 1234; shl",
        "radix d; m 0 20",
        "watch store d020",
        "trace 1000 2000; delete 1",
        "sidefx on; m d000 d010",
        "help mem",
        "screen",
        "> 1000 a9 01 8d 20 d0; d 1000",
        "cond 1 if x != 0",
        "until 1234",
    };
    int n = 0;
    for (const char *line : lines) {
        char name[32];
        // The two digits keep the 28 files, line-00.txt to line-27.txt, in table order when sorted
        // by name.
        snprintf(name, sizeof name, "line-%02d.txt", n++);
        put("monitor", name, line);
    }
}

// --- printer command streams (first byte: the driver, 0 ascii, 1 mps803, 2 nl10; bit 7 secondary 7)

static std::string bytes_of(std::initializer_list<int> values)
{
    std::string out;
    // Each value is cut to its low eight bits. Zero bytes survive, which they would not in a plain
    // string literal.
    for (int v : values) {
        out += static_cast<char>(v);
    }
    return out;
}

static void printer_streams(void)
{
    const std::string listing = "10 PRINT \"HELLO\"\r20 GOTO 10\r";
    // ESC is written in octal and kept as its own string, because a hex escape would take in
    // following letters such as E or B as further digits.
    const std::string esc = "\033";
    put("printer", "ascii-listing", bytes_of({0}) + listing);
    put("printer", "mps803-text", bytes_of({1}) + listing + bytes_of({14}) + "WIDE" + bytes_of({15, 18}) + "RVS"
                                      + bytes_of({146, 16}) + "40X\r");
    put("printer", "mps803-bitimage",
        bytes_of({1, 8, 26, 3, 0xff, 0x81, 0x91, 0x92, 15, 27, 16, 0, 10}) + "A\r");
    put("printer", "mps803-lower", bytes_of({0x81, 17}) + "abc" + bytes_of({145}) + "ABC\r");
    put("printer", "nl10-cbm", bytes_of({2}) + listing + bytes_of({14}) + "WIDE" + bytes_of({15, 18}) + "RVS"
                                   + bytes_of({146}) + "\"" + bytes_of({147, 5}) + "\"\r" + bytes_of({12}));
    // Counts in the ESC/P graphics commands have to match the bytes behind them, or the printer
    // takes the following text as dots. ESC K with 4, 0 is followed by four columns, ESC * 5 with
    // 3, 0 by three.
    put("printer", "nl10-escp",
        bytes_of({2}) + esc + "]1" + esc + "x1NLQ" + esc + "x0" + esc + "!" + bytes_of({0x3f}) + "ALL" + esc + "!"
            + bytes_of({0}) + esc + "E" + esc + "G" + esc + "-1UL" + esc + "-0\r" + esc + "K"
            + bytes_of({4, 0, 0x81, 0x42, 0x24, 0x18}) + esc + "*" + bytes_of({5, 3, 0, 0xff, 0, 0xff}) + "\tT"
            + esc + "l" + bytes_of({5}) + esc + "Q" + bytes_of({0x30}) + esc + "B" + bytes_of({3, 6, 0, 11}) + esc
            + "+AB" + bytes_of({30}) + esc + "+" + bytes_of({1, 0}) + esc + "h" + bytes_of({2}) + "BIG\r"
            + bytes_of({12}));
    put("printer", "nl10-user-chars",
        bytes_of({2}) + esc + "]1" + esc + "&" + bytes_of({0, 0x41, 0x41, 0x8b, 0x80, 0, 0x40, 0, 0x20, 0, 0x10, 0,
                                                           8, 0, 4})
            + esc + "%1" + bytes_of({0}) + "AA" + esc + ":" + bytes_of({0, 0, 0}) + "\r");
}

// Frames for the Ethernet cartridge: the switch byte, the hash table, the
// MAC, length-prefixed frames up to a zero length, then a program of steps.
static void ethernet_frames(void)
{
    const std::string mac("\x02\x00\x11\x22\x33\x44", 6);
    auto frame = [](const std::string &dest, size_t length) {
        std::string f = dest + std::string("\x02\x99\x88\x77\x66\x55\x08\x00", 8);
        // Destination, source and type are 14 bytes, so the fill starts at i = 14. A shorter frame
        // skips the loop and is cut by resize: length 3 keeps just half of the destination
        // address.
        for (size_t i = f.size(); i < length; i++) {
            f += static_cast<char>(i * 7);
        }
        f.resize(length);
        std::string record;
        record += static_cast<char>(length & 0xff);
        record += static_cast<char>(length >> 8);
        return record + f;
    };
    const std::string broadcast(6, '\xff');
    std::string hash("\x01\x02\x04\x08\x10\x20\x40\x80", 8);
    // TFE wiring, broadcast and individual address on; a runt to the MAC,
    // a broadcast, a foreign frame, one longer than the buffer; then a
    // transmit of 64 bytes and a poll
    std::string input(1, static_cast<char>(0x06));
    input += hash + mac;
    input += frame(mac, 61) + frame(broadcast, 100) + frame(std::string("\x02\x01\x01\x01\x01\x01", 6), 80)
             + frame(mac, 1600) + std::string(2, '\0');
    input += std::string("\x40\x08\x20\x00\x1a\x02\x0c\x00", 8);
    put("tfe", "tfe-receive-transmit.bin", input);
    // RR-Net, promiscuous and hash filter, a driver reading low bytes only,
    // InhibitCRC; frames too short for an address and one beyond the
    // snapshot length; then a transmit of 1520 bytes and port stores
    input.assign(1, static_cast<char>(0x01 | 0x10 | 0x20 | 0x40 | 0x80));
    input += hash + mac;
    input += frame(std::string("\x81\x00\x5e\x00\x00\xfb", 6), 3) + frame(mac, 0x7d0) + frame(mac, 64)
             + std::string(2, '\0');
    input += std::string("\x40\xbe\x1e\x40\x1f\x81\x1c\x00\x1d\x0a\x02\x00", 12);
    put("tfe", "rrnet-promiscuous.bin", input);
}

// --- RS-232: a modem's answers and a binary stream, as a peer sends them
// to the ACIA, behind the target's five set-up bytes.
static void rs232_streams(void)
{
    std::string modem = "\r\nCONNECT 2400\r\nHello from the BBS\r\n\x1b[2J+++ATH0\r\nNO CARRIER\r\n";
    put("rs232", "acia-nmi-echo", bytes_of({0x08, 0x1f, 0x09, 0x00, 0x01}) + modem);
    put("rs232", "swiftlink-irq", bytes_of({0x05, 0x1c, 0x05, 0x00, 0x02}) + modem);
    std::string binary;
    for (int i = 0; i < 512; i++) {
        // 7 is odd, so i * 7 goes through all 256 byte values, here twice.
        binary += static_cast<char>(i * 7);
    }
    put("rs232", "turbo232-230400", bytes_of({0x0a, 0x10, 0x0b, 0x00, 0x03}) + binary);
    put("rs232", "turbo232-28800", bytes_of({0x02, 0x10, 0x01, 0x03, 0x00}) + binary.substr(0, 64));
}

// The printer interfaces: a serial program (code, length, bytes) for units
// 4 and 5, a byte stream for the user port.
static std::string serial_op(int code, const std::string &bytes)
{
    // bytes may be at most 255 long, since its length goes into one byte. The 28-byte listing with
    // code 1 becomes 01 1c and the text.
    return bytes_of({static_cast<uint8_t>(code), static_cast<uint8_t>(bytes.size())}) + bytes;
}

static void printer_interface_streams(void)
{
    const std::string listing = "10 PRINT \"HELLO\"\r20 GOTO 10\r";
    const std::string esc = "\033";
    // In the first byte the low two bits choose the way in (0 unit 4, 1 unit 5, 2 user port) and
    // the next two the driver: 0x09 is the NL-10 on unit 5, 0x06 the MPS-803 on the user port. The
    // user-port seeds have no serial steps, just bytes.
    put("printer-interface", "unit4-ascii", bytes_of({0x00}) + serial_op(0x00, "") + serial_op(0x01, listing)
                                                + serial_op(0x02, ""));
    put("printer-interface", "unit4-mps803-auto-open",
        bytes_of({0x04}) + serial_op(0x01, listing + bytes_of({14}) + "WIDE" + bytes_of({15, 18}) + "RVS\r")
            + serial_op(0x03, ""));
    put("printer-interface", "unit5-nl10-lower", bytes_of({0x09}) + serial_op(0x70, "") + serial_op(0x71, "abc\rABC\r")
                                                     + serial_op(0x72, "") + serial_op(0x01, esc + "E" + "BOLD\r"));
    put("printer-interface", "userport-ascii", bytes_of({0x02}) + listing);
    put("printer-interface", "userport-mps803", bytes_of({0x06}) + listing + bytes_of({8, 26, 3, 0xff, 0x81, 15}));
    put("printer-interface", "userport-nl10-escp",
        bytes_of({0x0a}) + esc + "x1NLQ" + esc + "x0" + esc + "-1UL" + esc + "-0\r" + esc + "K"
            + bytes_of({4, 0, 0x81, 0x42, 0x24, 0x18}) + "\r" + bytes_of({12}));
}

// The user-port RS-232: the rate and interrupt byte, the habits, the stream.
static void rsuser_streams(void)
{
    std::string modem = "\r\nCONNECT 2400\r\nHello from the BBS\r\nNO CARRIER\r\n";
    // The first 16 bytes are the whole "CONNECT 2400" answer with its line ends, a short stream
    // for the lowest of the rates here.
    put("rsuser", "300-polled", bytes_of({0x00, 0x04}) + modem.substr(0, 16));
    put("rsuser", "2400-nmi-echo-bits", bytes_of({0x0a, 0x07}) + modem);
    put("rsuser", "9600-shift-echo", bytes_of({0x04, 0x09}) + modem);
    std::string binary;
    for (int i = 0; i < 256; i++) {
        binary += static_cast<char>(i * 7);
    }
    put("rsuser", "57600-binary", bytes_of({0x0f, 0x00}) + binary);
}

// The Digimax: the base, the sound byte, then steps (kind, argument, value).
static void digimax_programs(void)
{
    std::string ramp;
    for (int i = 0; i < 16; i++) {
        // i * 17 runs from 0 to 255 over the 16 rounds while i & 3 goes round four channels:
        // channel 0 gets 0, 68, 136 and 204. Each round is two steps of three bytes.
        ramp += bytes_of({0x00, static_cast<uint8_t>(i & 3), static_cast<uint8_t>(i * 17), 0x02, 0x20, 0x00});
    }
    put("digimax", "de00-ramp", bytes_of({0x00, 0x01}) + ramp + bytes_of({0x01, 0x02, 0x00}));
    put("digimax", "dfe0-moved", bytes_of({0x0f, 0x01}) + bytes_of({0x00, 0x01, 0x80, 0x03, 0x02, 0x00, 0x00, 0x03,
                                                                   0x7f, 0x06, 0x00, 0x40, 0x07, 0x01, 0xe2, 0x02,
                                                                   0x40, 0x00}));
    put("digimax", "userport", bytes_of({0x10, 0x01}) + bytes_of({0x00, 0x02, 0x0c, 0x00, 0x03, 0xff, 0x00, 0x00, 0x08,
                                                                 0x00, 0x01, 0x42, 0x02, 0x50, 0x00, 0x00, 0x00, 0x04,
                                                                 0x00, 0x01, 0x99, 0x02, 0x50, 0x00}));
    put("digimax", "resid-refused", bytes_of({0x00, 0x03}) + bytes_of({0x00, 0x00, 0x55, 0x04, 0x01, 0x00, 0x05, 0x00,
                                                                      0x00, 0x00, 0x01, 0x66}));
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    root = std::filesystem::absolute(argv[1]).string();
    // The machine has to be up before any seed is written. The snapshots and the settings file
    // come first, before romsets, events and netplay change settings, the clock and the machine's
    // timing.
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
    disk_images();
    tap_files();
    t64_files();
    cartridge_files();
    storage_files();
    tape_snapshots();
    p00_files();
    monitor_lines();
    fliplist_files();
    dos_channel_programs();
    vdrive_bus_programs();
    host_drive_programs();
    damaged_media();
    monitor_files();
    autostart_names();
    printer_streams();
    ethernet_frames();
    rs232_streams();
    printer_interface_streams();
    rsuser_streams();
    digimax_programs();
    printf("seeds written to %s\n", root.c_str());
    return 0;
}
