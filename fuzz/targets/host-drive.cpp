/*
 * The host-directory drive as a program drives it: unit 8 over the serial
 * bus, on a folder rebuilt for every input. The folder holds a program, P00
 * and S00 containers, a T64 archive, a subfolder and symbolic links: to its
 * parent, to a file outside it and to "/".
 *
 * Nothing outside the folder may be created, changed or read: the files
 * beside it and their names carry a marker that must never come back in a
 * byte read through the drive (unless the program's own bytes hold it: then
 * a file or name it made inside may), and the target traps when the
 * surroundings' listing or contents changed.
 *
 * The first byte sets the drive (bit 0: P00 containers for saves, bit 1:
 * P00 containers read, bit 2: containers hidden); the rest is a bus program
 * (fuzz/fuzz-bus.h) whose own operation reads the error channel.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/resources.h"
#include "fuzz/fuzz-bus.h"
#include "fuzz/fuzz.h"
#include "serial/diskimage.h"
#include "serial/fsdevice.h"
#include "serial/serial.h"
#include "serial/vdrive.h"

// In the contents and the names of everything outside the drive's folder.
static const char marker[] = "QZX7MARK";

static std::string base;    // the folder's surroundings
static std::string root;    // the drive's folder
static std::string outside; // a folder beside it
static std::string surroundings;

static void fail(const char *what)
{
    fprintf(stderr, "host-drive: %s failed\n", what);
    abort();
}


// Every entry below path (links not followed), sorted, with kind, size and
// contents; an entry named skip is left out.
static void walk(const std::string &path, const std::string &prefix, std::vector<std::string> *out,
                 const char *skip = nullptr)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(path.c_str())) {
        while (const dirent *e = readdir(dir)) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0
                && (skip == nullptr || strcmp(e->d_name, skip) != 0)) {
                names.push_back(e->d_name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const std::string full = path + "/" + name;
        struct stat st;
        if (lstat(full.c_str(), &st) != 0) {
            continue;
        }
        std::string line = prefix + name + ":" + std::to_string(st.st_mode & S_IFMT);
        if (S_ISREG(st.st_mode)) {
            line += ":" + fuzz::read_text(full);
        }
        out->push_back(line);
        if (S_ISDIR(st.st_mode)) {
            walk(full, prefix + name + "/", out);
        }
    }
}

// The surroundings without the drive's own folder.
static std::string listing(void)
{
    std::vector<std::string> lines;
    walk(base, "", &lines, "root");
    std::string text;
    for (const std::string &line : lines) {
        text += line + "\n";
    }
    return text;
}

// A PC64 container: "C64File", the CBM name, the record length, the file.
static std::string container(const char *cbm_name, const std::string &data)
{
    std::string header("C64File", 8);
    std::string name(cbm_name);
    name.resize(17, '\0');
    return header + name + '\0' + data;
}

// A T64 archive of one program.
static std::string t64(const std::string &program)
{
    std::string t(64 + 32, '\0');
    memcpy(&t[0], "C64 tape image file", 19);
    t[32] = 0x01;
    t[33] = 0x01;
    t[34] = 1; // entries
    t[36] = 1; // used
    memcpy(&t[40], "FUZZ TAPE               ", 24);
    const unsigned int start = 0x0801;
    const unsigned int end = start + static_cast<unsigned int>(program.size());
    t[64] = 1;                                  // normal file
    t[65] = static_cast<char>(0x82);            // PRG
    t[66] = static_cast<char>(start & 0xff);
    t[67] = static_cast<char>(start >> 8);
    t[68] = static_cast<char>(end & 0xff);
    t[69] = static_cast<char>(end >> 8);
    t[72] = 64 + 32;                            // offset
    memcpy(&t[80], "TAPED           ", 16);
    return t + program;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::setup_process();
    if (resources_init("C128") < 0 || fsdevice_resources_init() < 0 || resources_set_defaults() < 0) {
        fail("the settings");
    }
    diskimage_init();
    vdrive_init();
    fsdevice_init();
    serial_device_table_init();
    base = fuzz::folder() + "/host";
    root = base + "/root";
    outside = base + "/outside-" + marker;
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(outside + "/inner-" + marker);
    const std::string secret = std::string("outside the drive's folder ") + marker;
    fuzz::write_text(base + "/sentinel-" + marker, secret);
    fuzz::write_text(outside + "/secret-" + marker, secret);
    fuzz::write_text(outside + "/inner-" + marker + "/deeper-" + marker, secret);
    fuzz::write_text(outside + "/secret-" + marker + ".p00", container("SECRET", "\x01\x08" + secret));
    surroundings = listing();
    return 0;
}

// A letter the same in either case and in PETSCII's shifted form, as the
// drive's name conversions may turn it.
static unsigned char folded(unsigned char c)
{
    c &= 0x7f;
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Whether bytes hold the marker in any of those forms.
static bool carries_marker(const std::string &bytes)
{
    const size_t n = sizeof marker - 1;
    for (size_t i = 0; i + n <= bytes.size(); i++) {
        size_t k = 0;
        while (k < n && folded(static_cast<unsigned char>(bytes[i + k])) == folded(static_cast<unsigned char>(marker[k]))) {
            k++;
        }
        if (k == n) {
            return true;
        }
    }
    return false;
}

static void empty_folder(const std::string &path)
{
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(path, ec)) {
        std::filesystem::remove_all(entry.path(), ec); // links go, never what they lead to
    }
}

static void rebuild_folder(void)
{
    empty_folder(root);
    const std::string program("\x01\x08\x0b\x08\x0a\x00\x99\x22HI\x22\x00\x00\x00", 15);
    fuzz::write_text(root + "/program", program);
    fuzz::write_text(root + "/stored.p00", container("STORED PROGRAM", program));
    fuzz::write_text(root + "/notes.s00", container("NOTES", "A SEQUENTIAL FILE\r"));
    fuzz::write_text(root + "/tape.t64", t64(program));
    std::filesystem::create_directory(root + "/games");
    fuzz::write_text(root + "/games/inside", program);
    // the ways out, offered
    symlink("..", (root + "/up").c_str());
    symlink((outside + "/secret-" + marker).c_str(), (root + "/secretlink").c_str());
    symlink((outside + "/secret-" + marker + ".p00").c_str(), (root + "/linked.p00").c_str());
    symlink("/", (root + "/top").c_str());
    symlink(outside.c_str(), (root + "/beside").c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    rebuild_folder();
    resources_set_int("FSDevice8SaveP00", data[0] & 1);
    resources_set_int("FSDevice8ConvertP00", (data[0] >> 1) & 1);
    resources_set_int("FSDevice8HideCBMFiles", (data[0] >> 2) & 1);
    resources_set_string("FSDevice8Dir", ""); // the folder opened afresh, at its top
    resources_set_string("FSDevice8Dir", root.c_str());
    fsdevice_attach(8, "FS Drive");
    std::string received;
    fuzz::BusProgram program;
    program.unit = 8;
    program.received = &received;
    fuzz::bus_run(program, data + 1, size - 1);
    // (unless the program wrote the marker itself, into a name or a file inside)
    if (received.find(marker) != std::string::npos && !carries_marker(fuzz::bus_payloads(data + 1, size - 1))) {
        __builtin_trap(); // something outside the folder came back through the drive
    }
    if (listing() != surroundings) {
        __builtin_trap(); // something outside the folder changed
    }
    return 0;
}
