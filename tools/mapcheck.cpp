// brookvigil-mapcheck: reads map files exactly as the game does and reports
// what the reader complains about, then one line of facts per file.
//
//   brookvigil-mapcheck [--dam] [--gaps] FILE...
//   brookvigil-mapcheck --play [--seed N] [--keys OUT] FILE...
//   brookvigil-mapcheck --random SIZE RIVERS FIRES [--seeds N] [--seed FIRST] [--jobs N]
//
// Each file is read in a child process: the reader ends the program on a file
// without a map frame, and its complaints go to the error stream, which the
// child hands back through a pipe. With --dam the dam check runs as well (can
// the map's rocks close its rivers?); --gaps also draws the map as the game
// shows it, with every gap the check found marked '!'. --play lets the
// auto-player play each map and reports the result; --random builds seeded
// random maps and plays each, with a summary of the lot (--jobs plays that
// many at once, each in its own process). The exit status is 1 when any file
// had a problem (or any game played was lost), 2 on a usage error.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "auto_player.h"
#include "creature/creature.h"
#include "dam_check.h"
#include "display/text_panel.h"
#include "text/grammar.h"
#include "world/item.h"
#include "world/level.h"
#include "world/terrain.h"

namespace {

constexpr int DAM_MAX_UPDATES = 3000;

// The game prints the intro into the message panel, which pauses with
// "-- MORE --" once a text fills its height less two lines; two more lines
// are kept for what follows the intro.
int intro_max_lines() {
    return g_msg_panel.height() - 4;
}

int intro_lines(const TextBuffer& intro) {
    if (!intro.non_empty()) return 0;
    std::string text = intro.text();
    if (grammar_is_sentence_end(text.back())) text += "  ";
    // Every line holds at least one character or ends at a line feed, so this
    // height never fills, and the panel never pages.
    TextPanel panel(g_msg_panel.width(), static_cast<int>(text.size()) + 3);
    panel.write(text.c_str());
    return panel.cursor_row() + (panel.cursor_col() > 0 ? 1 : 0);
}

struct Survey {
    int family[CREATURE_COUNT] = {};
    int rocks = 0;
    int water = 0;
    int fire = 0;
};

Survey survey(const Level& level) {
    Survey s;
    for (const Creature* c = level.creatures; c; c = c->next)
        if (c->type >= 0 && c->type < CREATURE_COUNT) ++s.family[c->type];
    for (const Item* item = level.items; item; item = item->next) s.rocks += item->count;
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < level.width; ++x) {
            int t = level.terrain_at(x, y);
            if (t == TERRAIN_WATER) ++s.water;
            if (terrain_is_fire(t)) ++s.fire;
        }
    }
    return s;
}

std::string family_text(const Survey& s) {
    std::string out;
    for (int type = CREATURE_YOU; type <= CREATURE_TREO; ++type) {
        if (!s.family[type]) continue;
        if (!out.empty()) out += ' ';
        out += CREATURE_TABLE[type].name;
        if (s.family[type] > 1) out += " x" + std::to_string(s.family[type]);
    }
    return out.empty() ? "none" : out;
}

// The map as the map view draws it: creatures over items over terrain.
std::vector<std::string> picture(Level& level) {
    std::vector<std::string> rows;
    for (int y = 0; y < level.height; ++y) {
        std::string row;
        for (int x = 0; x < level.width; ++x) {
            char ch = terrain_def(level.terrain_at(x, y)).symbol;
            if (Item* item = level.item_at(x, y)) ch = item_def(item->type).symbol;
            if (Creature* c = level.creature_at(x, y)) ch = creature_def(c->type).symbol;
            row += ch;
        }
        rows.push_back(row);
    }
    return rows;
}

// Lines the child sends back on its report pipe: "S ..." is the summary,
// "P ..." a problem found after reading.
void child_report(std::FILE* out, const char* path, bool dam, bool gaps) {
    Level level;
    level.load_map_file(path);
    std::fflush(stderr);
    Survey s = survey(level);
    int lines = intro_lines(level.intro_text);
    std::fprintf(out, "S %dx%d, family: %s, rocks: %d, water: %d, fire: %d, intro: %d lines\n", level.width,
                 level.height, family_text(s).c_str(), s.rocks, s.water, s.fire, lines);
    if (lines > intro_max_lines())
        std::fprintf(out, "P the intro takes %d lines of the message panel; more than %d make the game pause\n", lines,
                     intro_max_lines());
    if (!dam) return;
    std::vector<std::string> rows = picture(level);
    DamReport r = dam_check(level, DAM_MAX_UPDATES);
    std::fprintf(out, "S dam check: %d gaps, %d of %d rocks in reach, %s after %d updates\n", r.gaps, r.rocks_in_reach,
                 r.rocks, r.settled ? "settled" : "not settled", r.updates);
    for (const Point& p : r.unreachable_tiles) std::fprintf(out, "P the gap at %d,%d cannot be walked to\n", p.x, p.y);
    if (r.rocks_in_reach < r.gaps)
        std::fprintf(out, "P %d gaps but only %d rocks in reach\n", r.gaps, r.rocks_in_reach);
    if (r.washed_away) std::fprintf(out, "P %d rocks were washed away after the gaps were closed\n", r.washed_away);
    for (const Point& p : r.washed_tiles)
        std::fprintf(out, "P the rock in the gap at %d,%d was washed away\n", p.x, p.y);
    if (!r.settled)
        std::fprintf(out, "P the level did not settle within %d updates with every gap closed\n", DAM_MAX_UPDATES);
    if (!gaps) return;
    for (const Point& p : r.gap_tiles) rows[p.y][p.x] = '!';
    for (const std::string& row : rows) std::fprintf(out, "S |%s|\n", row.c_str());
}

// Drains both pipes at once: either may fill up while the other is still open.
void read_both(int err_fd, int report_fd, std::string& errors, std::string& report) {
    pollfd fds[2] = {{err_fd, POLLIN, 0}, {report_fd, POLLIN, 0}};
    std::string* sinks[2] = {&errors, &report};
    int open_count = 2;
    char buf[4096];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A map with one missing symbol reports it once per cell; repeats are counted.
void print_problems(const char* path, const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size();) {
        size_t j = i + 1;
        while (j < lines.size() && lines[j] == lines[i]) ++j;
        if (j - i > 1)
            std::printf("%s: problem: %s (%zu times)\n", path, lines[i].c_str(), j - i);
        else
            std::printf("%s: problem: %s\n", path, lines[i].c_str());
        i = j;
    }
}

// Checks one file; true when it had no problem.
bool check_file(const char* path, bool dam, bool gaps) {
    int err_pipe[2];
    int report_pipe[2];
    if (pipe(err_pipe) != 0) return false;
    if (pipe(report_pipe) != 0) {
        close(err_pipe[0]);
        close(err_pipe[1]);
        return false;
    }
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) {
        std::printf("%s: problem: cannot start a reader process\n", path);
        for (int fd : {err_pipe[0], err_pipe[1], report_pipe[0], report_pipe[1]}) close(fd);
        return false;
    }
    if (pid == 0) {
        close(err_pipe[0]);
        close(report_pipe[0]);
        dup2(err_pipe[1], STDERR_FILENO);
        close(err_pipe[1]);
        std::FILE* out = fdopen(report_pipe[1], "w");
        if (!out) _exit(3);
        child_report(out, path, dam, gaps);
        std::fclose(out);
        std::fflush(stderr);
        _exit(0);
    }
    close(err_pipe[1]);
    close(report_pipe[1]);
    std::string errors;
    std::string report;
    read_both(err_pipe[0], report_pipe[0], errors, report);
    close(err_pipe[0]);
    close(report_pipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    std::vector<std::string> problems = split_lines(errors);
    std::vector<std::string> summary;
    for (const std::string& line : split_lines(report)) {
        if (line.size() < 2) continue;
        if (line[0] == 'P')
            problems.push_back(line.substr(2));
        else
            summary.push_back(line.substr(2));
    }
    if (WIFSIGNALED(status))
        problems.push_back("the reader crashed (signal " + std::to_string(WTERMSIG(status)) + ")");
    else if (summary.empty())
        problems.push_back("no map was read: the game would end here");
    print_problems(path, problems);
    for (const std::string& line : summary) std::printf("%s: %s\n", path, line.c_str());
    return problems.empty();
}

// The game's layout: the text database sits beside the rooms folder.
std::string text_beside(const std::string& rooms_file) {
    std::filesystem::path rooms = std::filesystem::path(rooms_file).parent_path();
    return (rooms.empty() ? std::filesystem::path("..") : rooms.parent_path() / "text.txt").string();
}

void print_result(const std::string& name, const AutoPlayResult& r) {
    if (r.won)
        std::printf("%s: won in %d turns, score %d of %d, %d rocks placed, %d children lost\n", name.c_str(), r.turns,
                    r.score, r.start_score, r.rocks_placed, r.children_lost);
    else
        std::printf("%s: lost after %d turns (%s), %d rocks placed\n", name.c_str(), r.turns,
                    r.father_died ? "the father died" : "the water still flows", r.rocks_placed);
}

bool write_keys(const std::string& path, const std::string& keys) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool good = std::fwrite(keys.data(), 1, keys.size(), out) == keys.size();
    return std::fclose(out) == 0 && good;
}

int play_maps(const std::vector<const char*>& files, uint32_t seed, const std::string& keys_path, bool trace) {
    bool all_won = true;
    std::string all_keys;
    for (const char* path : files) {
        AutoPlaySetup setup;
        setup.map_path = path;
        setup.seed = seed;
        setup.trace = trace;
        std::string text = text_beside(path);
        if (std::filesystem::exists(text)) setup.text_path = text;
        AutoPlayResult r = auto_play(setup);
        print_result(path, r);
        all_won = all_won && r.won;
        all_keys += r.keys;
    }
    if (!keys_path.empty() && !write_keys(keys_path, all_keys)) {
        std::fprintf(stderr, "cannot write %s\n", keys_path.c_str());
        return 1;
    }
    return all_won ? 0 : 1;
}

int median(std::vector<int> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A map no one has to play for: dammed before the first move, or so slow that
// the water takes under a tenth of the land in 1000 turns left alone.
bool no_contest(const AutoPlayResult& r) {
    return r.dammed_at_start || r.flooded_alone * 10 < r.land;
}

// A game counts as won when the waters were dammed with at least half the
// map's score kept: a dam after the whole valley has drowned saves nothing.
bool saved_half(const AutoPlayResult& r) {
    return r.won && r.score * 2 >= r.start_score;
}

// A finished game of the catalogue as one line of numbers, so that a game
// played in a worker process can be handed back through a pipe.
std::string result_record(const AutoPlayResult& r) {
    char line[160];
    std::snprintf(line, sizeof line, "%d %d %d %d %d %d %d %d %d %d", r.won, r.father_died, r.turns, r.score,
                  r.rocks_placed, r.start_score, r.children_lost, r.dammed_at_start, r.land, r.flooded_alone);
    return line;
}

bool read_record(const std::string& text, AutoPlayResult& r) {
    int won = 0, died = 0, idle = 0;
    int n = std::sscanf(text.c_str(), "%d %d %d %d %d %d %d %d %d %d", &won, &died, &r.turns, &r.score, &r.rocks_placed,
                        &r.start_score, &r.children_lost, &idle, &r.land, &r.flooded_alone);
    r.won = won != 0;
    r.father_died = died != 0;
    r.dammed_at_start = idle != 0;
    return n == 10;
}

// Plays the games in up to `jobs` worker processes at once, one process per
// game, and hands each result to `report` in the order of the seeds.
void play_in_workers(AutoPlaySetup setup, uint32_t first_seed, int seeds, int jobs,
                     const std::function<void(uint32_t, const AutoPlayResult&)>& report) {
    struct Worker {
        pid_t pid;
        int fd;
        int index;
    };
    std::vector<Worker> running;
    std::vector<AutoPlayResult> results(static_cast<size_t>(std::max(seeds, 0)));
    std::vector<char> done(results.size(), 0);
    int next = 0;
    int reported = 0;
    while (reported < seeds) {
        while (next < seeds && static_cast<int>(running.size()) < jobs) {
            int fds[2];
            if (pipe(fds) != 0) break;
            std::fflush(stdout);
            pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                setup.seed = first_seed + static_cast<uint32_t>(next);
                std::string record = result_record(auto_play(setup)) + "\n";
                ssize_t written = write(fds[1], record.data(), record.size());
                _exit(written == static_cast<ssize_t>(record.size()) ? 0 : 3);
            }
            close(fds[1]);
            if (pid < 0) {
                close(fds[0]);
                break;
            }
            running.push_back({pid, fds[0], next++});
        }
        if (running.empty()) {
            // No worker could be started: the rest are played here.
            setup.seed = first_seed + static_cast<uint32_t>(next);
            results[static_cast<size_t>(next)] = auto_play(setup);
            done[static_cast<size_t>(next++)] = 1;
        } else {
            int status = 0;
            pid_t pid = waitpid(-1, &status, 0);
            if (pid < 0 && errno == EINTR) continue;
            auto it = std::find_if(running.begin(), running.end(), [pid](const Worker& w) { return w.pid == pid; });
            if (it == running.end()) continue;
            std::string text;
            char buf[256];
            ssize_t n;
            while ((n = read(it->fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
            close(it->fd);
            // A worker that crashed counts as a game lost.
            read_record(text, results[static_cast<size_t>(it->index)]);
            done[static_cast<size_t>(it->index)] = 1;
            running.erase(it);
        }
        while (reported < seeds && done[static_cast<size_t>(reported)]) {
            report(first_seed + static_cast<uint32_t>(reported), results[static_cast<size_t>(reported)]);
            ++reported;
        }
    }
}

int play_random(int size, int rivers, int fires, int seeds, uint32_t first_seed, int jobs, const std::string& dict,
                bool trace) {
    // A catalogue of big maps takes a while: each game's line as it ends.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    AutoPlaySetup setup;
    setup.trace = trace;
    setup.size = size;
    setup.rivers = rivers;
    setup.fires = fires;
    setup.dict_path = dict;
    std::string text = text_beside(dict);
    if (std::filesystem::exists(text)) setup.text_path = text;
    int won = 0;
    int dammed = 0;
    int idle = 0;
    std::vector<int> turns;
    std::vector<int> scores;
    auto tally = [&](uint32_t seed, const AutoPlayResult& r) {
        print_result("seed " + std::to_string(seed), r);
        dammed += r.won;
        if (saved_half(r)) {
            ++won;
            turns.push_back(r.turns);
            scores.push_back(r.score);
        }
        if (no_contest(r)) ++idle;
    };
    if (jobs > 1) {
        play_in_workers(setup, first_seed, seeds, jobs, tally);
    } else {
        for (int i = 0; i < seeds; ++i) {
            setup.seed = first_seed + static_cast<uint32_t>(i);
            tally(setup.seed, auto_play(setup));
        }
    }
    std::printf(
        "size %d, %d rivers, %d fires: %d of %d won (%d%%), median %d turns, median score %d, %d no contest, "
        "%d dammed at any cost\n",
        size, rivers, fires, won, seeds, seeds ? won * 100 / seeds : 0, median(turns), median(scores), idle, dammed);
    return 0;
}

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--dam] [--gaps] FILE...\n"
                 "       %s --play [--seed N] [--keys OUT] [--trace] FILE...\n"
                 "       %s --random SIZE RIVERS FIRES [--seeds N] [--seed FIRST] [--jobs N] [--dict FILE]\n",
                 program, program, program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--play") == 0 || std::strcmp(argv[1], "--random") == 0)) {
        bool random = std::strcmp(argv[1], "--random") == 0;
        uint32_t seed = 1;
        int seeds = 100;
        int jobs = 1;
        std::string keys_path;
        std::string dict = "game/rooms/piecelist.dict";
        std::vector<const char*> rest;
        bool trace = false;
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--trace") == 0) {
                trace = true;
                continue;
            }
            bool has_value = i + 1 < argc;
            if (std::strcmp(argv[i], "--seed") == 0 && has_value)
                seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
            else if (std::strcmp(argv[i], "--seeds") == 0 && has_value)
                seeds = std::atoi(argv[++i]);
            else if (std::strcmp(argv[i], "--jobs") == 0 && has_value)
                jobs = std::atoi(argv[++i]);
            else if (std::strcmp(argv[i], "--keys") == 0 && has_value)
                keys_path = argv[++i];
            else if (std::strcmp(argv[i], "--dict") == 0 && has_value)
                dict = argv[++i];
            else
                rest.push_back(argv[i]);
        }
        if (!random) return rest.empty() ? usage(argv[0]) : play_maps(rest, seed, keys_path, trace);
        if (rest.size() != 3) return usage(argv[0]);
        return play_random(std::atoi(rest[0]), std::atoi(rest[1]), std::atoi(rest[2]), seeds, seed, jobs, dict, trace);
    }
    bool dam = false;
    bool gaps = false;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dam") == 0)
            dam = true;
        else if (std::strcmp(argv[i], "--gaps") == 0)
            dam = gaps = true;
        else
            files.push_back(argv[i]);
    }
    if (files.empty()) return usage(argv[0]);
    bool all_good = true;
    for (const char* path : files) all_good = check_file(path, dam, gaps) && all_good;
    std::fflush(stdout);
    return all_good ? 0 : 1;
}
