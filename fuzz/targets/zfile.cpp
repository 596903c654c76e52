/*
 * The compressed-file readers that run in-process: gzip unpacking, the
 * zipcode track 1 check and sector records, the Lynx header test and the
 * archive listings. The tools zfile would start (unzip, tar, lha, zoo,
 * floppyctl, 64tzxtap) are refused by the fuzz support, so each method that
 * needs one fails as with the tool missing.
 *
 * The first byte picks the reader (bits 0-1) and the file name (bits 2-4);
 * the rest is the file.
 */
#include <cstdio>
#include <cstdlib>

#include "core/lib.h"
#include "core/zfile.h"
#include "fuzz/fuzz.h"

static const char *const file_names[] = {"1!game", "game.lnx", "game.d64.gz", "game.bz2",
                                         "game.zip", "game.tar.gz", "game.tzx", "game.d64"};
static const char *const header_words[] = {nullptr, "Name", "Length", "File"};

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::setup_process();
    if (zfile_init() < 0) {
        abort();
    }
    return 0;
}

static void open_and_read(const std::string &path, int write_mode)
{
    FILE *f = zfile_open(path.c_str(), write_mode ? "r+b" : "rb");
    if (!f) {
        return;
    }
    char buffer[4096];
    size_t total = 0;
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0 && total < (size_t(64) << 20)) {
        total += n;
    }
    zfile_close(f);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    int reader = data[0] & 3;
    const char *name = file_names[(data[0] >> 2) & 7];
    std::string path = fuzz::write_input(name, data + 1, size - 1);
    if (reader == 0 || reader == 1) {
        // zipcode sets are looked for by the name of their first part
        if (name[1] == '!') {
            fuzz::write_input("2!game", data + 1, size - 1);
        }
        open_and_read(path, reader);
        return 0;
    }
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        return 0;
    }
    if (reader == 2) {
        char *entry = zfile_listing_find_entry(f, header_words[(data[0] >> 5) & 3]);
        mem_free(entry);
    } else {
        zfile_is_lynx(f);
        rewind(f);
        // zipcode records of the tracks in order, as the unpacker reads them
        uint8_t sector_data[256];
        for (int track = 1, records = 0; track <= 35 && records < 1000; records++) {
            int sector = 0;
            int result = zipcode_read_sector(f, track, &sector, sector_data);
            if (result < 0 || feof(f)) {
                break;
            }
            if (records % 21 == 20) {
                track++;
            }
        }
    }
    fclose(f);
    return 0;
}
