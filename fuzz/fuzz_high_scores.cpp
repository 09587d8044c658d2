// The high-score reader on arbitrary bytes; a table that is saved and read back
// must come back equal, entry for entry.
#include <cstring>
#include <string>
#include <vector>

#include "persist/high_scores.h"
#include "support.h"

namespace {

struct Entry {
    std::string name;
    int score;
};

std::vector<Entry> table() {
    std::vector<Entry> out;
    for (int i = 0; i < highscore_count(); ++i) out.push_back({highscore_name(i).text(), highscore_score(i)});
    return out;
}

// Entries whose line would not fit the reader's line limit are kept in memory
// but never written, so they are not expected back.
std::vector<Entry> writable(const std::vector<Entry>& entries) {
    std::vector<Entry> out;
    for (const Entry& e : entries)
        if (e.name.size() + 2 + std::to_string(e.score).size() <= HIGHSCORE_LINE_MAX) out.push_back(e);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_screen();
    const std::string input = scratch_dir() + "/input.txt";
    const std::string saved = scratch_dir() + "/saved.txt";
    std::FILE* f = std::fopen(input.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    highscore_load_file(input.c_str());
    std::vector<Entry> loaded = writable(table());
    if (!highscore_save_file(saved.c_str())) return 0;
    highscore_load_file(saved.c_str());
    std::vector<Entry> reloaded = table();
    if (reloaded.size() != loaded.size()) __builtin_trap();
    for (size_t i = 0; i < loaded.size(); ++i)
        if (reloaded[i].name != loaded[i].name || reloaded[i].score != loaded[i].score) __builtin_trap();
    return 0;
}
