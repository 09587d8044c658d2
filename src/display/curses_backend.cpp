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
#include "display/screen_layout.h"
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

// False when it stopped early because `abandon` was set: a signal handler has
// painted the screen again meanwhile, and the rest would spoil that.
bool write_all(const std::string& bytes, const volatile sig_atomic_t* abandon = nullptr) {
    size_t done = 0;
    while (done < bytes.size()) {
        if (abandon && *abandon) return false;
        ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            return true;  // a hung-up terminal: the key wait finds out
        }
    }
    return true;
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
        frame_repainted_ = 1;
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
    // where the cursor really is, and with the whole screen to scroll should a
    // frame cut short have left a scroll region set.
    void leave_curses() {
        if (region_in_flight_) write_all(whole_region_);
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
    // start, and leaves the terminal as curses would: the cursor after the last
    // cell in row order and the attributes plain. When the map view's content
    // has moved (the view follows the father), the terminal may be told to move
    // it too, which is chosen when its bytes and the cells left to write come
    // to fewer bytes than writing every changed cell. False, with nothing
    // sent, when a cell holds a character that only curses knows how to show.
    bool present_directly(const char* chars, const int32_t* colours) {
        size_t least = 0;
        const int changed = count_changes(chars, colours, least);
        if (changed <= 0) return changed == 0;
        int end_x = cursor_x_;
        int end_y = cursor_y_;
        bool moved = false;
        if ((shift_columns_ || shift_rows_) && changed >= MAP_VIEW.width && printable(chars)) {
            const Shift shift = find_shift(chars, shown_chars_);
            if (shift.dx != 0 || shift.dy != 0) {
                std::memcpy(trial_chars_, shown_chars_, sizeof trial_chars_);
                std::memcpy(trial_colours_, shown_colours_, sizeof trial_colours_);
                trial_out_.clear();
                const Look look = move_block(shift, chars, colours, trial_out_);
                write_changes(chars, colours, trial_chars_, trial_colours_, -1, -1, look, trial_out_, end_x, end_y);
                moved = true;
            }
        }
        // Writing the cells plainly is not worked out when it cannot cost less.
        if (!moved || trial_out_.size() > least) {
            out_.clear();
            int plain_x = cursor_x_;
            int plain_y = cursor_y_;
            write_changes(chars, colours, shown_chars_, shown_colours_, cursor_x_, cursor_y_, plain_, out_, plain_x,
                          plain_y);
            if (!moved || out_.size() <= trial_out_.size()) {
                moved = false;
                end_x = plain_x;
                end_y = plain_y;
            }
        }
        if (moved) {
            out_.swap(trial_out_);
            std::memcpy(shown_chars_, trial_chars_, sizeof shown_chars_);
            std::memcpy(shown_colours_, trial_colours_, sizeof shown_colours_);
        }
        frame_repainted_ = 0;
        region_in_flight_ = moved && moved_in_region_;
        const bool whole = write_all(out_, &frame_repainted_);
        region_in_flight_ = 0;
        if (!whole) return true;
        cursor_x_ = end_x;
        cursor_y_ = end_y;
        return true;
    }

    // How many cells look different from what the terminal shows, or -1 when
    // one of them holds a character that only curses can show; the blocks of
    // cells that are as shown are passed over whole. `least` is what writing them costs
    // at the least: a byte each, and the cheapest move of the cursor (or the
    // cells between) to each run of them after the first.
    int count_changes(const char* chars, const int32_t* colours, size_t& least) const {
        int changed = 0;
        size_t bytes = 0;
        int last = -1;
        const size_t step = least_move_;
        for (int block = 0; block < SCREEN_WIDTH * SCREEN_HEIGHT; block += BLOCK) {
            if (same_block(chars, colours, shown_chars_, shown_colours_, block)) continue;
            for (int i = block; i < block + BLOCK; ++i) {
                const char ch = chars[i];
                if (ch == shown_chars_[i] && looks_alike(ch, colours[i], shown_colours_[i])) continue;
                if (ch < ' ' || ch > '~') return -1;
                ++changed;
                ++bytes;
                if (last >= 0 && last != i - 1) {
                    const size_t gap = static_cast<size_t>(i - last - 1);
                    bytes += last / SCREEN_WIDTH != i / SCREEN_WIDTH || gap > step ? step : gap;
                }
                last = i;
            }
        }
        least = bytes;
        return changed;
    }

    // Cells compared a block at a time: most blocks are the same, or wholly
    // so once the view's move is made.
    static constexpr int BLOCK = 8;
    static_assert(SCREEN_WIDTH % BLOCK == 0, "a row is whole blocks");

    static bool same_block(const char* chars, const int32_t* colours, const char* other_chars,
                           const int32_t* other_colours, int from) {
        return std::memcmp(chars + from, other_chars + from, BLOCK) == 0 &&
               std::memcmp(colours + from, other_colours + from, BLOCK * sizeof(int32_t)) == 0;
    }

    static bool printable(const char* chars) {
        unsigned unusual = 0;
        for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i)
            unusual |= static_cast<unsigned char>(chars[i] - ' ') > static_cast<unsigned char>('~' - ' ');
        return unusual == 0;
    }

    // The cells of the frame that differ from `model`, what the terminal shows
    // with the cursor at (cx, cy) and the attributes `start`, appended to `out`,
    // the cells of one look together so that each look is set once; `model`
    // becomes the frame and (end_x, end_y) where the cursor is left (kept when
    // no cell changed). The frame's changed cells are all ones it can write.
    void write_changes(const char* chars, const int32_t* colours, char* model_chars, int32_t* model_colours, int cx,
                       int cy, const Look& start, std::string& out, int& end_x, int& end_y) {
        int changed = 0;
        int32_t current = -1;
        for (int block = 0; block < SCREEN_WIDTH * SCREEN_HEIGHT; block += BLOCK) {
            if (same_block(chars, colours, model_chars, model_colours, block)) continue;
            for (int i = block; i < block + BLOCK; ++i) {
                const char ch = chars[i];
                if (ch == model_chars[i] && looks_alike(ch, colours[i], model_colours[i])) continue;
                int32_t colour = colours[i];
                if (ch == ' ' && current >= 0 && looks_alike(ch, colour, current)) colour = current;
                current = colour;
                model_chars[i] = ch;
                model_colours[i] = colour;
                changed_[changed++] = i;
            }
        }
        if (changed == 0) {
            if (cx < 0 && end_x >= 0 && end_y >= 0) out += cup_[end_y * SCREEN_WIDTH + end_x];
            Look look = start;
            set_look(look, plain_, out);
            return;
        }
        group_by_look(changed, model_colours);
        Look look = start;
        for (int k = 0; k < changed; ++k) {
            const int i = grouped_[k];
            const int x = i % SCREEN_WIDTH;
            const int y = i / SCREEN_WIDTH;
            if (cy != y || cx != x) move_directly(cx, cy, x, y, look, model_chars, model_colours, out);
            set_look(look, look_of(model_colours[i]), out);
            out += model_chars[i];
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
        if (cy != ly || cx != lx) out += cup_[ly * SCREEN_WIDTH + lx];
        set_look(look, plain_, out);
        end_x = lx;
        end_y = ly;
    }

    // How far the map view's content moved on screen, in cells.
    struct Shift {
        int dx = 0;
        int dy = 0;
    };

    static constexpr int VIEW_LEFT = MAP_VIEW.x;
    static constexpr int VIEW_RIGHT = MAP_VIEW.x + MAP_VIEW.width - 1;
    static constexpr int VIEW_TOP = MAP_VIEW.y;
    static constexpr int VIEW_BOTTOM = MAP_VIEW.y + MAP_VIEW.height - 1;

    // How many of the view's cells, in every `stride`th row, show the
    // character that `model` shows (dx, dy) cells away.
    static int view_matches(const char* chars, const char* model, int dx, int dy, int stride) {
        int matches = 0;
        const int left = VIEW_LEFT + (dx > 0 ? dx : 0);
        const int right = VIEW_RIGHT + (dx < 0 ? dx : 0);
        const int top = VIEW_TOP + (dy > 0 ? dy : 0);
        const int bottom = VIEW_BOTTOM + (dy < 0 ? dy : 0);
        for (int y = top; y <= bottom; y += stride) {
            const char* now = chars + y * SCREEN_WIDTH;
            const char* was = model + (y - dy) * SCREEN_WIDTH - dx;
            for (int x = left; x <= right; ++x) matches += now[x] == was[x];
        }
        return matches;
    }

    // The move of the view's content that leaves the most cells as they are
    // shown, if it beats no move by a row's worth of cells: the moves are
    // ranked on some of the rows, the nearer ones first and the farther ones
    // only when none of those does, and the best is then counted in full.
    Shift find_shift(const char* chars, const char* model) const {
        constexpr int SAMPLED = 4;
        Shift best;
        int best_matches = view_matches(chars, model, 0, 0, SAMPLED) + MAP_VIEW.width / SAMPLED;
        const bool rows = shift_rows_ && COLS == SCREEN_WIDTH;
        for (int reach = 1; reach <= MAX_SHIFT && best.dx == 0 && best.dy == 0; ++reach) {
            for (int dy = -reach; dy <= reach; ++dy) {
                if (dy != 0 && !rows) continue;
                for (int dx = -reach; dx <= reach; ++dx) {
                    if ((dx != -reach && dx != reach && dy != -reach && dy != reach) || (dx != 0 && !shift_columns_))
                        continue;
                    const int matches = view_matches(chars, model, dx, dy, SAMPLED);
                    if (matches > best_matches) {
                        best_matches = matches;
                        best = Shift{dx, dy};
                    }
                }
            }
        }
        if ((best.dx != 0 || best.dy != 0) &&
            view_matches(chars, model, best.dx, best.dy, 1) <= view_matches(chars, model, 0, 0, 1) + MAP_VIEW.width)
            return Shift();
        return best;
    }

    // A cell the terminal has blanked in a colour of its own choosing: it
    // matches no frame's cell, so it is always written again.
    static void forget_cell(char* model_chars, int32_t* model_colours, int i) {
        model_chars[i] = '\0';
        model_colours[i] = UNKNOWN_COLOUR;
    }

    // Tells the terminal to move the view's content by `shift` and moves the
    // trial model with it: the rows first, then the columns of each row where
    // that saves more than it costs. What the terminal blanks it blanks in its
    // own colours, as it does what it clears, whatever colour the cells hold.
    // The attributes it leaves the terminal with are returned.
    Look move_block(const Shift& shift, const char* chars, const int32_t* colours, std::string& out) {
        out += reset_;
        Look look;
        moved_in_region_ = false;
        if (shift.dy != 0) move_rows(shift.dy, out);
        if (shift.dx != 0)
            for (int y = VIEW_TOP; y <= VIEW_BOTTOM; ++y) move_columns(y, shift.dx, chars, colours, look, out);
        return look;
    }

    // The rows of the view move by dy (down when positive) and the rest of
    // the screen stays: lines deleted and inserted, or the view's rows
    // scrolled within a scroll region, whichever is shorter.
    void move_rows(int dy, std::string& out) {
        const int n = dy < 0 ? -dy : dy;
        const int far_top = VIEW_BOTTOM - n + 1;
        std::string by_lines;
        if (!delete_lines_[n].empty() && !insert_lines_[n].empty()) {
            by_lines = cup_[(dy < 0 ? VIEW_TOP : far_top) * SCREEN_WIDTH] + delete_lines_[n] +
                       cup_[(dy < 0 ? far_top : VIEW_TOP) * SCREEN_WIDTH] + insert_lines_[n];
        }
        std::string by_region;
        if (!region_.empty() && region_lines_ != LINES) {
            region_lines_ = LINES;
            whole_region_ = filled(tigetstr("csr"), 0, LINES - 1);
        }
        const std::string& scroll = dy < 0 ? scroll_up_[n] : scroll_down_[n];
        if (!region_.empty() && !whole_region_.empty() && !scroll.empty()) {
            by_region = region_;
            by_region += cup_[(dy < 0 ? VIEW_BOTTOM : VIEW_TOP) * SCREEN_WIDTH];
            by_region += scroll;
            by_region += whole_region_;
        }
        moved_in_region_ = by_lines.empty() || (!by_region.empty() && by_region.size() < by_lines.size());
        out += moved_in_region_ ? by_region : by_lines;
        const int row = SCREEN_WIDTH;
        const size_t row_bytes = SCREEN_WIDTH;
        if (dy < 0) {
            for (int y = VIEW_TOP; y <= VIEW_BOTTOM; ++y) {
                if (y + n <= VIEW_BOTTOM) {
                    std::memcpy(trial_chars_ + y * row, trial_chars_ + (y + n) * row, row_bytes);
                    std::memcpy(trial_colours_ + y * row, trial_colours_ + (y + n) * row, row_bytes * sizeof(int32_t));
                } else {
                    for (int x = 0; x < row; ++x) forget_cell(trial_chars_, trial_colours_, y * row + x);
                }
            }
        } else {
            for (int y = VIEW_BOTTOM; y >= VIEW_TOP; --y) {
                if (y - n >= VIEW_TOP) {
                    std::memcpy(trial_chars_ + y * row, trial_chars_ + (y - n) * row, row_bytes);
                    std::memcpy(trial_colours_ + y * row, trial_colours_ + (y - n) * row, row_bytes * sizeof(int32_t));
                } else {
                    for (int x = 0; x < row; ++x) forget_cell(trial_chars_, trial_colours_, y * row + x);
                }
            }
        }
    }

    // Row y's cells of the view move by dx (right when positive), the cells
    // right of the view staying where they are: characters deleted at one end
    // of the view's columns and inserted at the other, where the cursor is
    // left to write the new cells at once. Done only when the cells it leaves
    // to write are fewer by more than its bytes.
    void move_columns(int y, int dx, const char* chars, const int32_t* colours, Look& look, std::string& out) {
        const int n = dx < 0 ? -dx : dx;
        const int base = y * SCREEN_WIDTH;
        // The cells the move brings in count as changed either way.
        int stay = 0;
        int moved = n;
        for (int x = VIEW_LEFT; x <= VIEW_RIGHT; ++x)
            stay += (chars[base + x] != trial_chars_[base + x]) | (colours[base + x] != trial_colours_[base + x]);
        const int first = dx > 0 ? VIEW_LEFT + dx : VIEW_LEFT;
        const int end = dx > 0 ? VIEW_RIGHT + 1 : VIEW_RIGHT + 1 + dx;
        for (int x = first; x < end; ++x) {
            moved +=
                (chars[base + x] != trial_chars_[base + x - dx]) | (colours[base + x] != trial_colours_[base + x - dx]);
        }
        const int far_left = VIEW_RIGHT - n + 1;
        const std::string& forward = forwards_[far_left - VIEW_LEFT];
        const std::string& to_far =
            !forward.empty() && forward.size() < cup_[base + far_left].size() ? forward : cup_[base + far_left];
        const size_t cost = cup_[base + VIEW_LEFT].size() + (dx < 0 ? to_far : cup_[base + far_left]).size() +
                            delete_chars_[n].size() + insert_chars_[n].size();
        if ((stay - moved) * BYTES_PER_CELL <= static_cast<int>(cost)) return;
        int fresh = 0;
        if (dx < 0) {
            out += cup_[base + VIEW_LEFT];
            out += delete_chars_[n];
            out += to_far;
            out += insert_chars_[n];
            fresh = far_left;
            for (int x = VIEW_LEFT; x + n <= VIEW_RIGHT; ++x) {
                trial_chars_[base + x] = trial_chars_[base + x + n];
                trial_colours_[base + x] = trial_colours_[base + x + n];
            }
        } else {
            out += cup_[base + far_left];
            out += delete_chars_[n];
            out += cup_[base + VIEW_LEFT];
            out += insert_chars_[n];
            fresh = VIEW_LEFT;
            for (int x = VIEW_RIGHT; x >= VIEW_LEFT + n; --x) {
                trial_chars_[base + x] = trial_chars_[base + x - n];
                trial_colours_[base + x] = trial_colours_[base + x - n];
            }
        }
        for (int x = fresh; x < fresh + n; ++x) {
            const int i = base + x;
            set_look(look, look_of(colours[i]), out);
            out += chars[i];
            trial_chars_[i] = chars[i];
            trial_colours_[i] = colours[i];
        }
    }

    // The changed cells, the first `count` of changed_, into grouped_: one
    // group per look in the order the looks first appear, each in row order.
    void group_by_look(int count, const int32_t* model_colours) {
        int groups = 0;
        int group_of_colour[COLOUR_COUNT + 1];
        for (int& g : group_of_colour) g = -1;
        int sizes[COLOUR_COUNT + 1] = {};
        Look group_looks[COLOUR_COUNT + 1];
        for (int k = 0; k < count; ++k) {
            const int32_t colour = model_colours[changed_[k]];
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
            const int32_t colour = model_colours[changed_[k]];
            const int slot = colour >= 0 && colour < COLOUR_COUNT ? colour : COLOUR_COUNT;
            grouped_[starts[group_of_colour[slot]]++] = changed_[k];
        }
    }

    const Look& look_of(int32_t colour) const { return colour >= 0 && colour < COLOUR_COUNT ? looks_[colour] : plain_; }

    // Changes the attributes with as few strings as the terminal allows.
    void set_look(Look& look, const Look& wanted, std::string& out) const {
        if (wanted == look) return;
        if (look.bold && !wanted.bold) {
            out += reset_;
            look = Look();
        }
        if (wanted.bold && !look.bold) out += bold_;
        if (wanted.fore != look.fore) out += foregrounds_[wanted.fore];
        if (wanted.back != look.back) out += backgrounds_text_[wanted.back];
        look = wanted;
    }

    // Moves the cursor from (cx, cy) (cx -1: not known) to (x, y): over the
    // cells between when writing them again costs less and shows the same,
    // else forward along the row or straight there.
    void move_directly(int cx, int cy, int x, int y, const Look& look, const char* model_chars,
                       const int32_t* model_colours, std::string& out) const {
        const std::string& jump = cup_[y * SCREEN_WIDTH + x];
        if (cx < 0 || cy != y || x < cx) {
            out += jump;
            return;
        }
        const int gap = x - cx;
        const std::string& forward = forwards_[gap].empty() ? jump : forwards_[gap];
        if (gap <= static_cast<int>(forward.size()) &&
            same_when_written(y * SCREEN_WIDTH + cx, gap, look, model_chars, model_colours)) {
            out.append(model_chars + y * SCREEN_WIDTH + cx, static_cast<size_t>(gap));
        } else {
            out += forward;
        }
    }

    bool same_when_written(int from, int count, const Look& look, const char* model_chars,
                           const int32_t* model_colours) const {
        for (int i = from; i < from + count; ++i) {
            const char ch = model_chars[i];
            if (ch < ' ' || ch > '~') return false;
            const Look& shown = look_of(model_colours[i]);
            if (shown != look && !(ch == ' ' && shown.back == look.back)) return false;
        }
        return true;
    }

    // The strings of the terminal's capabilities that the frames need, filled
    // in once. Frames go straight to the terminal only when it has them all
    // and writing its last cell does not scroll it.
    void learn_strings() {
        direct_ = false;
        shift_columns_ = false;
        shift_rows_ = false;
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
        trial_out_.reserve(SCREEN_WIDTH * SCREEN_HEIGHT * 8);
        least_move_ = cup_[0].size();
        for (const std::string& move : cup_) least_move_ = move.size() < least_move_ ? move.size() : least_move_;
        for (const std::string& move : forwards_)
            if (!move.empty() && move.size() < least_move_) least_move_ = move.size();
        learn_moves();
        direct_ = true;
    }

    // The strings that move a block of cells, for each distance up to
    // MAX_SHIFT: the shorter of the counted form and the single one repeated.
    static std::string repeated(const char* counted, const char* single, int n) {
        std::string by_count = filled(counted, n);
        std::string by_one = filled(single, 0);
        if (!by_one.empty()) {
            std::string times;
            for (int k = 0; k < n; ++k) times += by_one;
            if (by_count.empty() || times.size() <= by_count.size()) return times;
        }
        return by_count;
    }

    void learn_moves() {
        shift_columns_ = true;
        bool by_lines = true;
        bool by_region = true;
        for (int n = 1; n <= MAX_SHIFT; ++n) {
            delete_chars_[n] = repeated(tigetstr("dch"), tigetstr("dch1"), n);
            insert_chars_[n] = repeated(tigetstr("ich"), tigetstr("ich1"), n);
            delete_lines_[n] = repeated(tigetstr("dl"), tigetstr("dl1"), n);
            insert_lines_[n] = repeated(tigetstr("il"), tigetstr("il1"), n);
            scroll_up_[n] = repeated(tigetstr("indn"), tigetstr("ind"), n);
            scroll_down_[n] = repeated(tigetstr("rin"), tigetstr("ri"), n);
            shift_columns_ = shift_columns_ && !delete_chars_[n].empty() && !insert_chars_[n].empty();
            by_lines = by_lines && !delete_lines_[n].empty() && !insert_lines_[n].empty();
            by_region = by_region && !scroll_up_[n].empty() && !scroll_down_[n].empty();
        }
        region_ = by_region ? filled(tigetstr("csr"), VIEW_TOP, VIEW_BOTTOM) : std::string();
        region_lines_ = -1;
        shift_rows_ = by_lines || !region_.empty();
        if (!by_lines)
            for (int n = 1; n <= MAX_SHIFT; ++n) delete_lines_[n].clear();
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
    // The shortest string that moves the cursor.
    size_t least_move_ = 0;
    std::string out_;
    // The view's content moved on the terminal: what it takes, and the model
    // and bytes of a frame written that way, to set against writing it plainly.
    static constexpr int MAX_SHIFT = 2;
    // About what a changed cell of the view costs to write.
    static constexpr int BYTES_PER_CELL = 3;
    static constexpr int32_t UNKNOWN_COLOUR = -2;
    bool shift_columns_ = false;
    bool shift_rows_ = false;
    std::string delete_chars_[MAX_SHIFT + 1];
    std::string insert_chars_[MAX_SHIFT + 1];
    std::string delete_lines_[MAX_SHIFT + 1];
    std::string insert_lines_[MAX_SHIFT + 1];
    std::string scroll_up_[MAX_SHIFT + 1];
    std::string scroll_down_[MAX_SHIFT + 1];
    std::string region_;
    std::string whole_region_;
    int region_lines_ = -1;
    bool moved_in_region_ = false;
    // Set while a frame that uses the scroll region is being written, and by
    // the suspend key's handler once it has painted the frame again.
    volatile sig_atomic_t region_in_flight_ = 0;
    volatile sig_atomic_t frame_repainted_ = 0;
    std::string trial_out_;
    char trial_chars_[SCREEN_WIDTH * SCREEN_HEIGHT] = {};
    int32_t trial_colours_[SCREEN_WIDTH * SCREEN_HEIGHT] = {};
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
