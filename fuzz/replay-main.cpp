/*
 * The fuzz targets without libFuzzer: runs LLVMFuzzerTestOneInput once over
 * every file named on the command line (folders: every file in them, in name
 * order). A crash ends the program; with "--max-ms=N" an input that takes
 * longer than N milliseconds fails the run. This is how the seeds and the
 * kept reproducers run as regression tests in the normal build.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"

extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

// --- inputs

static void collect(const std::string &name, std::vector<std::string> *files)
{
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) {
        std::vector<std::string> inner;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(name, ec)) {
            if (entry.is_regular_file(ec)) {
                inner.push_back(entry.path().string());
            }
        }
        std::sort(inner.begin(), inner.end());
        files->insert(files->end(), inner.begin(), inner.end());
    } else {
        files->push_back(name);
    }
}

static int read_whole(const std::string &name, std::vector<uint8_t> *data)
{
    FILE *f = fopen(name.c_str(), "rb");
    if (!f) {
        return -1;
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        data->insert(data->end(), buffer, buffer + n);
    }
    int failed = ferror(f);
    fclose(f);
    return failed ? -1 : 0;
}

int main(int argc, char **argv)
{
    long max_ms = 0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        if (strncmp(argv[i], "--max-ms=", 9) == 0) {
            max_ms = strtol(argv[i] + 9, nullptr, 10);
        } else {
            // absolute: the targets' set-up changes the working folder
            collect(std::filesystem::absolute(argv[i]).string(), &files);
        }
    }
    if (LLVMFuzzerInitialize) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    int failures = 0;
    for (const std::string &name : files) {
        std::vector<uint8_t> data;
        if (read_whole(name, &data) < 0) {
            fprintf(stderr, "%s: cannot read\n", name.c_str());
            failures++;
            continue;
        }
        auto start = std::chrono::steady_clock::now();
        LLVMFuzzerTestOneInput(data.data(), data.size());
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        printf("%s: %zu bytes, %lld ms\n", name.c_str(), data.size(), static_cast<long long>(took.count()));
        if (max_ms > 0 && took.count() > max_ms) {
            fprintf(stderr, "%s: took %lld ms, more than %ld ms\n", name.c_str(),
                    static_cast<long long>(took.count()), max_ms);
            failures++;
        }
    }
    printf("%zu inputs, %d failed\n", files.size(), failures);
    return failures ? 1 : 0;
}
