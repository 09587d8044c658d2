#include "support.h"

#include <cstdlib>
#include <unistd.h>

#include "display/screen.h"
#include "display/scripted_backend.h"

std::FILE* stream_of(const uint8_t* data, size_t size) {
    std::FILE* f = std::tmpfile();
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::rewind(f);
    return f;
}

const std::string& scratch_dir() {
    static std::string dir = [] {
        char pattern[] = "/tmp/brookvigil-fuzz.XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        return std::string(pattern);
    }();
    return dir;
}

void fuzz_quiet_screen() {
    static ScriptedBackend backend;
    static bool started = false;
    if (started) return;
    started = true;
    backend.reset("", SCREEN_WIDTH, SCREEN_HEIGHT);
    scr_set_backend(&backend);
    scr_init();
}
