#include "display/screen.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "display/terminal_backend.h"

namespace {

constexpr int CELL_COUNT = SCREEN_WIDTH * SCREEN_HEIGHT;

char g_cell_chars[CELL_COUNT];
int32_t g_cell_colours[CELL_COUNT];
bool g_cells_dirty = false;

TerminalBackend* g_backend = nullptr;

int32_t* g_key_queue = nullptr;
int g_key_count = 0;
int g_key_capacity = 0;

struct KeyTranslation {
    int raw;
    int game;
};
KeyTranslation g_translations[TERM_KEY_COUNT + 1];
int g_translation_count = 0;

volatile sig_atomic_t g_quit_signal = 0;
// A byte is written to it for each quit signal, so a wait blocked on the
// terminal ends at once instead of sleeping through the signal.
int g_wake_pipe[2] = {-1, -1};

// Ctrl+backslash reaches the game too (the terminal keeps its signal keys): a hangup like the others.
const int QUIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Signals that would end the program where it stands: the terminal is given
// back first, then the signal does what it would have done.
const int FATAL_SIGNALS[] = {SIGSEGV, SIGABRT, SIGFPE,    SIGBUS,  SIGILL,  SIGTRAP, SIGSYS, SIGUSR1,  SIGUSR2,
                             SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR, SIGSTKFLT};

const char* const COLUMNS_MESSAGE = "You must play in a 80 column terminal.";
const char* const LINES_MESSAGE = "You must have at least 30 lines in your terminal.";

TerminalBackend* backend() {
    if (!g_backend) g_backend = curses_backend();
    return g_backend;
}

void build_translations() {
    static const struct {
        TermKey key;
        int game;
    } SPECIAL_KEYS[] = {
        {TERM_KEY_BACKSPACE, KEYCODE_BACKSPACE},
        {TERM_KEY_DELETE_LINE, KEYCODE_BACKSPACE},
        {TERM_KEY_UP, KEYCODE_UP},
        {TERM_KEY_LEFT, KEYCODE_LEFT},
        {TERM_KEY_RIGHT, KEYCODE_RIGHT},
        {TERM_KEY_DOWN, KEYCODE_DOWN},
    };
    g_translation_count = 0;
    g_translations[g_translation_count++] = {127, KEYCODE_BACKSPACE};
    for (const auto& special : SPECIAL_KEYS)
        g_translations[g_translation_count++] = {backend()->raw_key_code(special.key), special.game};
}

int translate_key(int raw) {
    for (int i = 0; i < g_translation_count; ++i)
        if (g_translations[i].raw == raw) return g_translations[i].game;
    return raw;
}

void queue_key(int key) {
    if (g_key_count >= g_key_capacity) {
        int capacity = g_key_capacity * 2 + 8;
        int32_t* bigger = new int32_t[capacity];
        if (g_key_count > 0) memcpy(bigger, g_key_queue, sizeof(int32_t) * static_cast<size_t>(g_key_count));
        delete[] g_key_queue;
        g_key_queue = bigger;
        g_key_capacity = capacity;
    }
    g_key_queue[g_key_count++] = key;
}

int take_oldest_key() {
    int key = g_key_queue[0];
    --g_key_count;
    if (g_key_count > 0) memmove(g_key_queue, g_key_queue + 1, sizeof(int32_t) * static_cast<size_t>(g_key_count));
    return key;
}

// One read of the terminal; a key that arrives is translated and queued.
bool read_terminal_once() {
    backend()->sleep_ms(0);
    int raw = backend()->read_key();
    // Code 0 means "no key" to the whole program, so a NUL byte is not queued.
    if (raw <= 0) return false;
    queue_key(translate_key(raw));
    return true;
}

void wake_waiting_read() {
    if (g_wake_pipe[1] < 0) return;
    int saved = errno;
    ssize_t written = write(g_wake_pipe[1], "", 1);
    (void)written;  // a full pipe already wakes the wait
    errno = saved;
}

// Blocks on the terminal until a key is queued; false when a quit signal came
// first. Input that has ended (the terminal closed, standard input at end of
// file) will never bring a key: it counts as a hangup.
bool wait_for_key() {
    for (;;) {
        if (g_quit_signal) return false;
        if (key_pending()) return true;
        if (!backend()->wait_for_input(-1, g_wake_pipe[0])) {
            g_quit_signal = 1;
            return false;
        }
    }
}

void refuse_terminal(const char* message) {
    backend()->stop();
    backend()->print_line(message);
    key_get(true);
    exit(-1);
}

void on_quit_signal(int) {
    g_quit_signal = 1;
    wake_waiting_read();
}

void open_wake_pipe() {
    if (g_wake_pipe[0] >= 0) return;
    if (pipe2(g_wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) g_wake_pipe[0] = g_wake_pipe[1] = -1;
}

void drain_wake_pipe() {
    char bytes[64];
    if (g_wake_pipe[0] >= 0)
        while (read(g_wake_pipe[0], bytes, sizeof bytes) > 0) continue;
}

void on_fatal_signal(int sig) {
    // Not async-signal-safe, but leaving the player's terminal raw is worse.
    if (g_backend) g_backend->stop();
    signal(sig, SIG_DFL);
    raise(sig);
}

void install_handler(int sig, void (*handler)(int)) {
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(sig, &action, nullptr);
}

}  // namespace

void scr_set_backend(TerminalBackend* terminal) {
    g_backend = terminal;
}
TerminalBackend* scr_backend() {
    return backend();
}

const char* scr_size_problem(int columns, int lines) {
    if (columns != SCREEN_WIDTH) return COLUMNS_MESSAGE;
    if (lines < SCREEN_HEIGHT) return LINES_MESSAGE;
    return nullptr;
}

void scr_init() {
    g_key_count = 0;
    g_quit_signal = 0;
    scr_install_signal_handlers();
    backend()->start();
    build_translations();
    for (int i = 0; i < COLOUR_COUNT; ++i)
        backend()->define_colour(i, COLOUR_TABLE[i].foreground, COLOUR_TABLE[i].background);
    const char* problem = scr_size_problem(backend()->columns(), backend()->lines());
    if (problem) refuse_terminal(problem);
    scr_fill(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, ' ', COLOUR_GREY);
}

void scr_shutdown() {
    backend()->stop();
}

// Off-screen cells are ignored rather than written past the buffer.
void scr_set_cell(int x, int y, char ch, int colour) {
    if (x < 0 || y < 0 || x >= SCREEN_WIDTH || y >= SCREEN_HEIGHT) return;
    int i = y * SCREEN_WIDTH + x;
    g_cell_chars[i] = ch;
    g_cell_colours[i] = colour;
    g_cells_dirty = true;
}

void scr_get_cell(int x, int y, char* ch, int* colour) {
    if (x < 0 || y < 0 || x >= SCREEN_WIDTH || y >= SCREEN_HEIGHT) {
        *ch = ' ';
        *colour = COLOUR_PLAIN;
        return;
    }
    int i = y * SCREEN_WIDTH + x;
    *ch = g_cell_chars[i];
    *colour = g_cell_colours[i];
}

void scr_write(int x, int y, const char* text, int colour) {
    for (int i = 0; text[i] != '\0' && x + i < SCREEN_WIDTH; ++i) scr_set_cell(x + i, y, text[i], colour);
}

void scr_fill(int x, int y, int w, int h, char ch, int colour) {
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col) scr_set_cell(col, row, ch, colour);
}

void scr_refresh() {
    if (g_cells_dirty) scr_redraw();
}

void scr_redraw() {
    backend()->present(g_cell_chars, g_cell_colours);
    g_cells_dirty = false;
}

void scr_delay(int frames) {
    int64_t microseconds = static_cast<int64_t>(frames) * 1000000 / 60;
    int64_t ms = microseconds / 1000;
    if (ms > 0) backend()->sleep_ms(static_cast<int>(ms));
}

int scr_read_line(int x, int y, int colour, char* buf, int len) {
    int usable = len < SCREEN_WIDTH - x ? len : SCREEN_WIDTH - x;
    if (len > 0) buf[0] = '\0';
    int column = x;
    int count = 0;
    for (;;) {
        if (g_cells_dirty) scr_redraw();
        // A line cut short by a hangup was never finished: nothing of it counts.
        if (!wait_for_key()) {
            if (len > 0) buf[0] = '\0';
            return KEYCODE_QUIT_SIGNAL;
        }
        int key = key_get(false);
        if (key <= 0 || key > 255) continue;
        if (key == 10 || key == 13) return key;
        if (key == KEYCODE_BACKSPACE) {
            if (count > 0) {
                --count;
                buf[count] = '\0';
                --column;
                scr_set_cell(column, y, ' ', colour);
            }
            continue;
        }
        if (count < usable - 1) {
            buf[count] = static_cast<char>(key);
            buf[++count] = '\0';
            scr_set_cell(column, y, static_cast<char>(key), colour);
            ++column;
        }
    }
}

bool scr_cells_dirty() {
    return g_cells_dirty;
}

bool key_pending() {
    if (g_key_count > 0) return true;
    return read_terminal_once();
}

int key_get(bool wait) {
    if (wait && !wait_for_key()) return KEYCODE_QUIT_SIGNAL;
    if (g_key_count == 0 && !read_terminal_once()) return 0;
    return take_oldest_key();
}

void key_flush() {
    if (g_key_count == 0) read_terminal_once();
    g_key_count = 0;
}

void scr_install_signal_handlers() {
    open_wake_pipe();
    for (int sig : QUIT_SIGNALS) install_handler(sig, on_quit_signal);
    for (int sig : FATAL_SIGNALS) install_handler(sig, on_fatal_signal);
    // The real-time signals end the program too.
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install_handler(sig, on_fatal_signal);
    // A write past the file-size limit then fails with EFBIG, which the savers report.
    signal(SIGXFSZ, SIG_IGN);
}

bool scr_quit_signal_received() {
    return g_quit_signal != 0;
}
void scr_clear_quit_signal() {
    g_quit_signal = 0;
    drain_wake_pipe();
}

void scr_request_quit() {
    g_quit_signal = 1;
    wake_waiting_read();
}

void scr_hold_signals(bool hold) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : QUIT_SIGNALS) sigaddset(&set, sig);
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}
