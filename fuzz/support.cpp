#include "support.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "display/screen.h"
#include "display/scripted_backend.h"

std::FILE* stream_of(const uint8_t* data, size_t size) {
    std::FILE* f = std::tmpfile();
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::rewind(f);
    return f;
}

namespace {

std::string g_scratch;

// The targets' scratch files are the only entries of their folder.
void remove_scratch() {
    DIR* dir = opendir(g_scratch.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") unlink((g_scratch + "/" + name).c_str());
    }
    closedir(dir);
    rmdir(g_scratch.c_str());
}

}  // namespace

const std::string& scratch_dir() {
    if (g_scratch.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/brookvigil-fuzz.XXXXXX";
        if (!mkdtemp(&pattern[0])) std::abort();
        g_scratch = pattern;
        std::atexit(remove_scratch);
    }
    return g_scratch;
}

void fuzz_quiet_screen() {
    static ScriptedBackend backend;
    static bool started = false;
    if (started) return;
    started = true;
    backend.reset("", SCREEN_WIDTH, SCREEN_HEIGHT);
    scr_set_backend(&backend);
    // The screen layer takes the ending signals to give a terminal back; a
    // scripted one has none, and the fuzzer and the sanitizers need their own
    // handlers (SIGALRM drives libFuzzer's timeouts).
    static struct sigaction kept[NSIG];
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, nullptr, &kept[sig]);
    scr_init();
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &kept[sig], nullptr);
}
