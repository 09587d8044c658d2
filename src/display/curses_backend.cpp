#include <curses.h>
#include <errno.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/colour.h"
#include "display/screen.h"
#include "display/terminal_backend.h"
#include "display/xterm_palette.h"

namespace {

const short TERM_TO_CURSES[8] = {COLOR_BLACK, COLOR_RED,     COLOR_GREEN, COLOR_YELLOW,
                                 COLOR_BLUE,  COLOR_MAGENTA, COLOR_CYAN,  COLOR_WHITE};

// Escape sequences are short; a long wait here would stall the non-blocking reads.
constexpr int ESCAPE_DELAY_MS = 25;

void sleep_for(int ms) {
    if (ms <= 0) {
        sched_yield();
        return;
    }
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    nanosleep(&ts, nullptr);
}

// The terminal database answers a string it does not know with null and a
// name that is no string with all bits set.
bool capability(const char* s) {
    return s != nullptr && reinterpret_cast<std::uintptr_t>(s) != ~std::uintptr_t{0};
}

// A capability string with its parameters filled in; empty when the terminal
// lacks it or asks for padding, which only curses knows how to send.
std::string filled(const char* cap, int a, int b = 0) {
    if (!capability(cap)) return std::string();
    const char* text = tiparm(cap, a, b);
    if (!text) return std::string();
    std::string out(text);
    return out.find("$<") == std::string::npos ? out : std::string();
}

void write_all(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            return;  // a hung-up terminal: the key wait finds out
        }
    }
}

// Outside curses mode the terminal is cooked: while waiting for or reading a
// key, switch off line buffering and echo, then put the modes back.
class RawInputScope {
public:
    RawInputScope() : ok_(tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!ok_) return;
        struct termios raw = saved_;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    ~RawInputScope() {
        if (ok_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    RawInputScope(const RawInputScope&) = delete;
    RawInputScope& operator=(const RawInputScope&) = delete;

private:
    struct termios saved_;
    bool ok_;
};

int read_raw_byte() {
    RawInputScope raw;
    unsigned char c;
    return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
}

// Reads in a row that found nothing although the terminal said it had input:
// at end of file it says so for ever, while a real key is always read at once.
constexpr int EMPTY_READS_AT_END = 3;

enum InputState { INPUT_ENDED, INPUT_READY, INPUT_WOKEN };

// Sleeps until standard input has something (or has ended for good: hung up,
// closed, in error) or until `wake_fd`, a signal or the time limit ends the wait.
InputState poll_input(int ms, int wake_fd) {
    struct pollfd fds[2];
    fds[0].fd = STDIN_FILENO;
    fds[0].events = POLLIN;
    fds[0].revents = 0;
    fds[1].fd = wake_fd;
    fds[1].events = POLLIN;
    fds[1].revents = 0;
    if (poll(fds, wake_fd >= 0 ? 2 : 1, ms) < 0) return errno == EINTR || errno == EAGAIN ? INPUT_WOKEN : INPUT_ENDED;
    if (fds[0].revents & POLLIN) return INPUT_READY;
    if (fds[0].revents & (POLLERR | POLLNVAL | POLLHUP)) return INPUT_ENDED;
    return INPUT_WOKEN;
}

// While curses owns the terminal, whatever the program writes to a terminal's
// error stream (the map reader's complaints) would scribble over the screen;
// it is held in a file and written out once the terminal is given back.
class HeldErrorStream {
public:
    void hold() {
        if (held_ >= 0 || !isatty(STDERR_FILENO)) return;
        std::FILE* file = std::tmpfile();
        if (!file) return;
        std::fflush(stderr);
        int saved = dup(STDERR_FILENO);
        if (saved < 0 || dup2(fileno(file), STDERR_FILENO) < 0) {
            if (saved >= 0) close(saved);
            std::fclose(file);
            return;
        }
        file_ = file;
        held_ = saved;
    }

    void release() {
        if (held_ < 0) return;
        std::fflush(stderr);
        dup2(held_, STDERR_FILENO);
        close(held_);
        held_ = -1;
        int fd = fileno(file_);
        char buf[4096];
        ssize_t n;
        if (lseek(fd, 0, SEEK_SET) == 0)
            while ((n = read(fd, buf, sizeof buf)) > 0)
                if (write(STDERR_FILENO, buf, static_cast<size_t>(n)) != n) break;
        std::fclose(file_);
        file_ = nullptr;
    }

private:
    std::FILE* file_ = nullptr;
    int held_ = -1;
};

class CursesBackend : public TerminalBackend {
public:
    void start() override {
        held_errors_.hold();
        take_suspend_key();
        initscr();
        start_color();
        // With the full palette each colour is the table's own RGB; otherwise
        // the eight colours stand in, bold marking the bright ones.
        full_palette_ = COLORS >= XTERM_COLOUR_COUNT;
        cbreak();
        noecho();
        nodelay(stdscr, TRUE);
        intrflush(stdscr, FALSE);
        keypad(stdscr, TRUE);
        set_escdelay(ESCAPE_DELAY_MS);
        for (int i = 0; i < COLOUR_COUNT; ++i) {
            backgrounds_[i] = DEFAULT_BACKGROUND - 1 - i;
            looks_[i] = plain_;
        }
        looks_[0].bold = COLOUR_TABLE[0].bright && !full_palette_;
        learn_strings();
        shown_valid_ = false;
        active_ = true;
    }

    void stop() override {
        if (!active_) return;
        active_ = false;
        leave_curses();
        held_errors_.release();
    }

    // The suspend key: the terminal is given back, the game stops, and once
    // it goes on the frame it showed is painted again (curses alone would
    // paint what it last sent, not what went to the terminal past it).
    void suspend() {
        const bool was_active = active_;
        if (was_active) leave_curses();
        signal(SIGTSTP, SIG_DFL);
        sigset_t suspend_key;
        sigemptyset(&suspend_key);
        sigaddset(&suspend_key, SIGTSTP);
        sigprocmask(SIG_UNBLOCK, &suspend_key, nullptr);
        raise(SIGTSTP);
        take_suspend_key();
        if (!was_active) return;
        refresh();
        if (shown_valid_) repaint_through_curses(shown_chars_, shown_colours_);
    }

    int columns() const override { return COLS; }
    int lines() const override { return LINES; }

    void define_colour(int index, int foreground, int background) override {
        // Pair 0 is the terminal's default and cannot be redefined.
        if (index <= 0) return;
        short back = TERM_TO_CURSES[background & 7];
        short fore = TERM_TO_CURSES[foreground & 7];
        if (full_palette_ && index < COLOUR_COUNT) {
            fore = static_cast<short>(xterm_nearest_colour(COLOUR_TABLE[index].fg_rgb));
            back = static_cast<short>(xterm_nearest_colour(COLOUR_TABLE[index].bg_rgb));
        }
        if (index < COLOUR_COUNT) {
            backgrounds_[index] = back;
            looks_[index] = Look{fore, back, COLOUR_TABLE[index].bright && !full_palette_};
        }
        // A colour redefined while shown must be drawn again.
        shown_valid_ = false;
        init_pair(static_cast<short>(index), fore, back);
    }

    // Only the cells that look different from what was last shown are sent. A
    // blank looks the same in every colour with its background, so it takes the
    // colour of the cell before it when that has the same background: runs of
    // one colour, fewer attribute changes to send.
    void present(const char* chars, const int32_t* colours) override {
        if (shown_lines_ != LINES || shown_columns_ != COLS) {
            shown_lines_ = LINES;
            shown_columns_ = COLS;
            shown_valid_ = false;
        }
        if (!direct_ || !active_) {
            present_through_curses(chars, colours, false);
        } else if (!shown_valid_ || !present_directly(chars, colours)) {
            repaint_through_curses(chars, colours);
        }
    }

    int read_key() override {
        int key = active_ ? getch() : read_raw_byte();
        if (key == ERR || key < 0) {
            if (input_said_ready_) ++empty_reads_;
            input_said_ready_ = false;
            return -1;
        }
        input_said_ready_ = false;
        empty_reads_ = 0;
        // Curses has resized its screen and will paint it at the next read: it
        // is given the frame shown, which it does not hold when frames go
        // straight to the terminal.
        if (key == KEY_RESIZE && direct_ && shown_valid_) repaint_through_curses(shown_chars_, shown_colours_);
        return key;
    }

    int raw_key_code(TermKey key) const override {
        switch (key) {
            case TERM_KEY_BACKSPACE:
                return KEY_BACKSPACE;
            case TERM_KEY_DELETE_LINE:
                return KEY_DL;
            case TERM_KEY_UP:
                return KEY_UP;
            case TERM_KEY_LEFT:
                return KEY_LEFT;
            case TERM_KEY_RIGHT:
                return KEY_RIGHT;
            case TERM_KEY_DOWN:
                return KEY_DOWN;
            default:
                return -1;
        }
    }

    bool wait_for_input(int ms, int wake_fd) override {
        if (empty_reads_ >= EMPTY_READS_AT_END) return false;
        InputState state;
        if (active_) {
            state = poll_input(ms, wake_fd);
        } else {
            RawInputScope raw;
            state = poll_input(ms, wake_fd);
        }
        input_said_ready_ = state == INPUT_READY;
        return state != INPUT_ENDED;
    }

    void sleep_ms(int ms) override { sleep_for(ms); }

    void print_line(const char* text) override {
        std::fputs(text, stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

private:
    static void on_suspend_key(int) { g_backend_for_suspend->suspend(); }

    // Curses leaves the suspend key alone once a handler is in place; a
    // terminal that ignores it keeps doing so.
    void take_suspend_key() {
        struct sigaction current;
        if (sigaction(SIGTSTP, nullptr, &current) != 0) return;
        if (current.sa_handler != SIG_DFL && current.sa_handler != on_suspend_key) return;
        g_backend_for_suspend = this;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = on_suspend_key;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTSTP, &action, nullptr);
    }

    // Curses last wrote the screen with the cursor elsewhere; it leaves from
    // where the cursor really is.
    void leave_curses() {
        if (direct_ && cursor_y_ >= 0) mvcur(-1, -1, cursor_y_, cursor_x_);
        endwin();
    }

    static CursesBackend* g_backend_for_suspend;

    // What a colour turns the terminal's attributes into: palette numbers of
    // the foreground and background (-1: the terminal's own) and bold.
    struct Look {
        short fore = -1;
        short back = -1;
        bool bold = false;
        bool operator==(const Look& other) const {
            return fore == other.fore && back == other.back && bold == other.bold;
        }
        bool operator!=(const Look& other) const { return !(*this == other); }
    };

    // The changed cells (or every cell) handed to curses, which works out the
    // bytes and sends them.
    void present_through_curses(const char* chars, const int32_t* colours, bool every_cell) {
        bool any = false;
        int32_t current = -1;
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            bool moved = false;
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                const int i = y * SCREEN_WIDTH + x;
                const char ch = chars[i];
                if (!every_cell && shown_valid_ && ch == shown_chars_[i] &&
                    looks_alike(ch, colours[i], shown_colours_[i])) {
                    moved = false;
                    continue;
                }
                if (!moved) {
                    move(y, x);
                    moved = true;
                }
                int32_t colour = colours[i];
                if (ch == ' ' && current >= 0 && looks_alike(ch, colour, current)) colour = current;
                if (colour != current) {
                    current = colour;
                    attrset(attribute_of(current));
                }
                addch(static_cast<unsigned char>(ch));
                shown_chars_[i] = ch;
                shown_colours_[i] = colour;
                any = true;
            }
        }
        shown_valid_ = true;
        if (any) refresh();
    }

    // The whole frame through curses onto a cleared screen, when what the
    // terminal shows is not known or a cell needs curses' own handling.
    void repaint_through_curses(const char* chars, const int32_t* colours) {
        clearok(curscr, TRUE);
        present_through_curses(chars, colours, true);
        int y = 0;
        int x = 0;
        getyx(stdscr, y, x);
        cursor_y_ = y;
        cursor_x_ = x;
    }

    // Writes the changed cells to the terminal with strings worked out at the
    // start, the cells of one look together so that each look is set once, and
    // leaves the terminal as curses would: the cursor after the last cell in
    // row order and the attributes plain. False, with nothing sent, when a
    // cell holds a character that only curses knows how to show.
    bool present_directly(const char* chars, const int32_t* colours) {
        int changed = 0;
        int32_t current = -1;
        for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) {
            const char ch = chars[i];
            if (ch == shown_chars_[i] && looks_alike(ch, colours[i], shown_colours_[i])) continue;
            if (ch < ' ' || ch > '~') return false;
            int32_t colour = colours[i];
            if (ch == ' ' && current >= 0 && looks_alike(ch, colour, current)) colour = current;
            current = colour;
            shown_chars_[i] = ch;
            shown_colours_[i] = colour;
            changed_[changed++] = i;
        }
        if (changed == 0) return true;
        group_by_look(changed);
        out_.clear();
        Look look = plain_;
        int cx = cursor_x_;
        int cy = cursor_y_;
        for (int k = 0; k < changed; ++k) {
            const int i = grouped_[k];
            const int x = i % SCREEN_WIDTH;
            const int y = i / SCREEN_WIDTH;
            if (cy != y || cx != x) move_directly(cx, cy, x, y, look);
            set_look(look, look_of(shown_colours_[i]));
            out_ += shown_chars_[i];
            // Past the last column the cursor waits for the next character.
            cx = x + 1 < COLS ? x + 1 : -1;
            cy = y;
        }
        // Where curses leaves its cursor after writing the last cell.
        const int last = changed_[changed - 1];
        int ly = last / SCREEN_WIDTH;
        int lx = last % SCREEN_WIDTH + 1;
        if (lx >= COLS) {
            lx = COLS - 1;
            if (ly + 1 < LINES) {
                ly += 1;
                lx = 0;
            }
        }
        if (cy != ly || cx != lx) out_ += cup_[ly * SCREEN_WIDTH + lx];
        set_look(look, plain_);
        write_all(out_);
        cursor_x_ = lx;
        cursor_y_ = ly;
        return true;
    }

    // The changed cells, the first `count` of changed_, into grouped_: one
    // group per look in the order the looks first appear, each in row order.
    void group_by_look(int count) {
        int groups = 0;
        int group_of_colour[COLOUR_COUNT + 1];
        for (int& g : group_of_colour) g = -1;
        int sizes[COLOUR_COUNT + 1] = {};
        Look group_looks[COLOUR_COUNT + 1];
        for (int k = 0; k < count; ++k) {
            const int32_t colour = shown_colours_[changed_[k]];
            const int slot = colour >= 0 && colour < COLOUR_COUNT ? colour : COLOUR_COUNT;
            if (group_of_colour[slot] < 0) {
                const Look& wanted = look_of(colour);
                int g = 0;
                while (g < groups && group_looks[g] != wanted) ++g;
                if (g == groups) group_looks[groups++] = wanted;
                group_of_colour[slot] = g;
            }
            ++sizes[group_of_colour[slot]];
        }
        int starts[COLOUR_COUNT + 1];
        for (int g = 0, at = 0; g < groups; at += sizes[g], ++g) starts[g] = at;
        for (int k = 0; k < count; ++k) {
            const int32_t colour = shown_colours_[changed_[k]];
            const int slot = colour >= 0 && colour < COLOUR_COUNT ? colour : COLOUR_COUNT;
            grouped_[starts[group_of_colour[slot]]++] = changed_[k];
        }
    }

    const Look& look_of(int32_t colour) const { return colour >= 0 && colour < COLOUR_COUNT ? looks_[colour] : plain_; }

    // Changes the attributes with as few strings as the terminal allows.
    void set_look(Look& look, const Look& wanted) {
        if (wanted == look) return;
        if (look.bold && !wanted.bold) {
            out_ += reset_;
            look = Look();
        }
        if (wanted.bold && !look.bold) out_ += bold_;
        if (wanted.fore != look.fore) out_ += foregrounds_[wanted.fore];
        if (wanted.back != look.back) out_ += backgrounds_text_[wanted.back];
        look = wanted;
    }

    // Moves the cursor from (cx, cy) (cx -1: not known) to (x, y): over the
    // cells between when writing them again costs less and shows the same,
    // else forward along the row or straight there.
    void move_directly(int cx, int cy, int x, int y, const Look& look) {
        const std::string& jump = cup_[y * SCREEN_WIDTH + x];
        if (cx < 0 || cy != y || x < cx) {
            out_ += jump;
            return;
        }
        const int gap = x - cx;
        const std::string& forward = forwards_[gap].empty() ? jump : forwards_[gap];
        if (gap <= static_cast<int>(forward.size()) && same_when_written(y * SCREEN_WIDTH + cx, gap, look)) {
            out_.append(shown_chars_ + y * SCREEN_WIDTH + cx, static_cast<size_t>(gap));
        } else {
            out_ += forward;
        }
    }

    bool same_when_written(int from, int count, const Look& look) const {
        for (int i = from; i < from + count; ++i) {
            const char ch = shown_chars_[i];
            if (ch < ' ' || ch > '~') return false;
            const Look& shown = look_of(shown_colours_[i]);
            if (shown != look && !(ch == ' ' && shown.back == look.back)) return false;
        }
        return true;
    }

    // The strings of the terminal's capabilities that the frames need, filled
    // in once. Frames go straight to the terminal only when it has them all
    // and writing its last cell does not scroll it.
    void learn_strings() {
        direct_ = false;
        cursor_x_ = -1;
        cursor_y_ = -1;
        if (!has_colors()) return;
        if (tigetflag("am") > 0 && tigetflag("xenl") <= 0) return;
        const char* setaf = tigetstr("setaf");
        const char* setab = tigetstr("setab");
        const char* cup = tigetstr("cup");
        const char* cuf = tigetstr("cuf");
        reset_ = filled(tigetstr("sgr0"), 0);
        bold_ = filled(tigetstr("bold"), 0);
        if (reset_.empty() || (!full_palette_ && bold_.empty())) return;
        const int palette = COLORS < XTERM_COLOUR_COUNT ? COLORS : XTERM_COLOUR_COUNT;
        if (palette < 8) return;
        for (int n = 0; n < XTERM_COLOUR_COUNT; ++n) {
            foregrounds_[n] = n < palette ? filled(setaf, n) : std::string();
            backgrounds_text_[n] = n < palette ? filled(setab, n) : std::string();
            if (n < palette && (foregrounds_[n].empty() || backgrounds_text_[n].empty())) return;
        }
        cup_.assign(SCREEN_WIDTH * SCREEN_HEIGHT, std::string());
        for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) {
            cup_[i] = filled(cup, i / SCREEN_WIDTH, i % SCREEN_WIDTH);
            if (cup_[i].empty()) return;
        }
        forwards_.assign(SCREEN_WIDTH, std::string());
        for (int n = 1; n < SCREEN_WIDTH; ++n) forwards_[n] = filled(cuf, n);
        out_.reserve(SCREEN_WIDTH * SCREEN_HEIGHT * 8);
        direct_ = true;
    }

    // Two colours that show a character the same way: the same colour, or for
    // a blank, the same background.
    bool looks_alike(char ch, int32_t a, int32_t b) const {
        if (a == b) return true;
        return ch == ' ' && background_of(a) == background_of(b);
    }

    int background_of(int32_t colour) const {
        return colour > 0 && colour < COLOUR_COUNT ? backgrounds_[colour] : DEFAULT_BACKGROUND;
    }

    attr_t attribute_of(int32_t colour) const {
        if (colour < 0 || colour >= COLOUR_COUNT) return A_NORMAL;
        attr_t attr = COLOR_PAIR(colour);
        if (COLOUR_TABLE[colour].bright && !full_palette_) attr |= A_BOLD;
        return attr;
    }

    bool active_ = false;
    bool full_palette_ = false;
    // The last wait found the input ready, and the reads in a row that then
    // found nothing.
    bool input_said_ready_ = false;
    int empty_reads_ = 0;
    HeldErrorStream held_errors_;

    // The terminal's own background, of pair 0; a colour not defined yet has
    // a background of its own, so that it looks like no other.
    static constexpr int DEFAULT_BACKGROUND = -1;
    int backgrounds_[COLOUR_COUNT] = {};
    // Curses' own colour pair, white on black: the attributes it leaves.
    const Look plain_{TERM_WHITE, TERM_BLACK, false};
    Look looks_[COLOUR_COUNT];
    // Frames are written straight to the terminal with these strings; the
    // cursor is where the last frame left it (-1: not known).
    bool direct_ = false;
    std::string reset_;
    std::string bold_;
    std::string foregrounds_[XTERM_COLOUR_COUNT];
    std::string backgrounds_text_[XTERM_COLOUR_COUNT];
    std::vector<std::string> cup_;
    std::vector<std::string> forwards_;
    std::string out_;
    int changed_[SCREEN_WIDTH * SCREEN_HEIGHT] = {};
    int grouped_[SCREEN_WIDTH * SCREEN_HEIGHT] = {};
    int cursor_x_ = -1;
    int cursor_y_ = -1;
    // What the terminal shows, as last handed to curses.
    bool shown_valid_ = false;
    int shown_lines_ = 0;
    int shown_columns_ = 0;
    char shown_chars_[SCREEN_WIDTH * SCREEN_HEIGHT] = {};
    int32_t shown_colours_[SCREEN_WIDTH * SCREEN_HEIGHT] = {};
};

CursesBackend* CursesBackend::g_backend_for_suspend = nullptr;
CursesBackend g_curses_backend;

}  // namespace

TerminalBackend* curses_backend() {
    return &g_curses_backend;
}
