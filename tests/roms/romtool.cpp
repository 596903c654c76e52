// Build helper of the test ROM set.
//
//   romtool fixsum OUT IN OFFSET LENGTH TARGET [COUNTED...]
//       Copies IN to OUT with the zero bytes at OFFSET..OFFSET+LENGTH-1 set
//       so that the 16-bit sum of IN and the COUNTED files becomes TARGET.
//   romtool cat OUT SIZE IN...
//       Joins the IN files into OUT, which must come to SIZE bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Dispatches from main to one of two commands that build a ROM image in memory: fixsum fills a
// zeroed area so that a 16-bit sum comes out at a target, cat joins files and checks the total
// size. Both read whole files through read_all, check them, and call write_all last, so an input
// that is refused leaves an existing output file as it was. Helpers print their own message and
// return false, and the commands turn that into exit status 1.
static bool read_all(const char *path, std::vector<uint8_t> &out)
{
    FILE *f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "romtool: cannot open %s\n", path);
        return false;
    }
    out.clear();
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        out.insert(out.end(), buffer, buffer + n);
    }
    // A return of 0 from fread means end of file or an error; ferror tells them apart and has to
    // be asked before fclose.
    bool ok = !ferror(f);
    fclose(f);
    if (!ok) {
        fprintf(stderr, "romtool: cannot read %s\n", path);
    }
    return ok;
}

static bool write_all(const char *path, const std::vector<uint8_t> &data)
{
    FILE *f = fopen(path, "wb");
    if (!f) {
        fprintf(stderr, "romtool: cannot create %s\n", path);
        return false;
    }
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose comes first in the expression so that the file is closed even after a short write; it
    // also flushes, so a full disk may show up only here.
    ok = (fclose(f) == 0) && ok;
    if (!ok) {
        fprintf(stderr, "romtool: cannot write %s\n", path);
    }
    return ok;
}

// Base 0 takes the C prefixes: 0x10 is 16, 010 is 8. Empty text and trailing characters are
// refused.
static bool parse_number(const char *text, unsigned long &value)
{
    char *end = nullptr;
    value = strtoul(text, &end, 0);
    return end != text && *end == '\0';
}

static uint16_t sum16(const std::vector<uint8_t> &data, uint16_t sum)
{
    for (uint8_t b : data) {
        sum = static_cast<uint16_t>(sum + b);
    }
    return sum;
}

static int fixsum(int argc, char **argv)
{
    unsigned long offset, length, target;
    if (argc < 7 || !parse_number(argv[4], offset) || !parse_number(argv[5], length)
        || !parse_number(argv[6], target) || target > 0xffff) {
        fprintf(stderr, "romtool: fixsum OUT IN OFFSET LENGTH TARGET [COUNTED...]\n");
        return 1;
    }
    std::vector<uint8_t> image;
    if (!read_all(argv[3], image)) {
        return 1;
    }
    // Written as a subtraction so that a huge LENGTH cannot wrap offset + length past the check.
    if (offset > image.size() || length > image.size() - offset) {
        fprintf(stderr, "romtool: fix area outside %s\n", argv[3]);
        return 1;
    }
    for (unsigned long i = offset; i < offset + length; i++) {
        if (image[i] != 0) {
            fprintf(stderr, "romtool: fix area of %s not zero at %lu\n", argv[3], i);
            return 1;
        }
    }
    uint16_t sum = sum16(image, 0);
    for (int i = 7; i < argc; i++) {
        std::vector<uint8_t> other;
        if (!read_all(argv[i], other)) {
            return 1;
        }
        sum = sum16(other, sum);
    }
    // With a sum of 0xff00 and a target of 0x0100, 0x0200 is missing, and the loop writes 0xff,
    // 0xff, 0x02. At most 0xffff can be missing, so 257 bytes are enough for any target.
    unsigned long missing = (target - sum) & 0xffff;
    for (unsigned long i = offset; i < offset + length && missing > 0; i++) {
        uint8_t b = missing > 0xff ? 0xff : static_cast<uint8_t>(missing);
        image[i] = b;
        missing -= b;
    }
    if (missing != 0) {
        fprintf(stderr, "romtool: fix area of %s too small\n", argv[3]);
        return 1;
    }
    return write_all(argv[2], image) ? 0 : 1;
}

static int cat(int argc, char **argv)
{
    unsigned long size;
    if (argc < 5 || !parse_number(argv[3], size)) {
        fprintf(stderr, "romtool: cat OUT SIZE IN...\n");
        return 1;
    }
    std::vector<uint8_t> all;
    for (int i = 4; i < argc; i++) {
        std::vector<uint8_t> part;
        if (!read_all(argv[i], part)) {
            return 1;
        }
        all.insert(all.end(), part.begin(), part.end());
    }
    if (all.size() != size) {
        fprintf(stderr, "romtool: %s would be %zu bytes, not %lu\n", argv[2], all.size(), size);
        return 1;
    }
    return write_all(argv[2], all) ? 0 : 1;
}

int main(int argc, char **argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "fixsum") {
        return fixsum(argc, argv);
    }
    if (command == "cat") {
        return cat(argc, argv);
    }
    fprintf(stderr, "romtool: fixsum or cat\n");
    return 1;
}
