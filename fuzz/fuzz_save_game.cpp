// The saved-game loader on arbitrary bytes. When a game comes back it is saved
// and loaded again, and the two loads must write identical files.
#include <string>

#include "persist/save_game.h"
#include "support.h"
#include "world/level.h"

namespace {

std::string file_bytes(const std::string& path) {
    std::string out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_screen();
    std::FILE* f = stream_of(data, size);
    bool damaged = false;
    Level* first = load_game_stream(f, &damaged);
    std::fclose(f);
    if (!first) return 0;
    if (damaged) __builtin_trap();

    const std::string a = scratch_dir() + "/a.sav";
    const std::string b = scratch_dir() + "/b.sav";
    if (!save_game_to(first, a.c_str())) __builtin_trap();
    delete first;
    Level* again = load_game_from(a.c_str(), &damaged);
    if (!again || damaged) __builtin_trap();
    if (!save_game_to(again, b.c_str())) __builtin_trap();
    delete again;
    Level* third = load_game_from(b.c_str(), &damaged);
    if (!third) __builtin_trap();
    std::string third_path = scratch_dir() + "/c.sav";
    save_game_to(third, third_path.c_str());
    delete third;
    // Each load reverses the lists, so the first and third saves must agree.
    if (file_bytes(a) != file_bytes(third_path)) __builtin_trap();
    return 0;
}
