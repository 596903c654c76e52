#include "fuzz/fuzz-monitor.h"

#include <cstring>

namespace fuzz {

bool monitor_words_pass(const std::string &line, bool (*forbidden)(const std::string &word))
{
    for (size_t p = 0; p < line.size(); p++) {
        if (p > 0 && !strchr(" \t;:\"", line[p - 1])) {
            continue;
        }
        size_t end = line.find_first_of(" \t", p);
        std::string word = line.substr(p, end == std::string::npos ? std::string::npos : end - p);
        if (forbidden(word) || forbidden(word.substr(0, word.find_first_of(";:\"")))) {
            return false;
        }
    }
    return true;
}

} // namespace fuzz
