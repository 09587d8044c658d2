#include "persist/high_scores.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/data_files.h"
#include "base/grow_list.h"
#include "persist/rewrite_target.h"
#include "text/message.h"

namespace {

constexpr const char* HIGHSCORE_HEADER = "# High Score file for Brookvigil\n\n";

struct HighScoreTable {
    GrowList<TextBuffer> names;
    GrowList<int32_t> scores;
};

HighScoreTable g_high_scores;

bool in_range(int i) {
    return i >= 0 && i < g_high_scores.names.size();
}

int find_entry(const TextBuffer& map_name) {
    for (int i = 0; i < g_high_scores.names.size(); ++i) {
        if (strcmp(g_high_scores.names.ref(i).text(), map_name.text()) == 0) return i;
    }
    return -1;
}

// One line of at most HIGHSCORE_LINE_MAX characters before its line feed; false at
// the end of the file or on a longer line, which ends the reading.
bool read_line(std::FILE* stream, char* line) {
    int n = 0;
    int c = std::fgetc(stream);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        if (n == HIGHSCORE_LINE_MAX) {
            // A carriage return just before the line feed ends the line, as in the other readers.
            if (c != '\r') return false;
            c = std::fgetc(stream);
            if (c != '\n' && c != EOF) return false;
            break;
        }
        line[n++] = static_cast<char>(c);
        c = std::fgetc(stream);
    }
    line[n] = '\0';
    line[strcspn(line, "\r\n")] = '\0';
    return true;
}

int parse_score(const char* text) {
    long value = strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The name ends at the last ": " so that a name holding a colon reads back
// whole; a line without ": " splits at its first colon.
const char* name_end(const char* line) {
    const char* end = nullptr;
    for (const char* p = strstr(line, ": "); p; p = strstr(p + 1, ": ")) end = p;
    return end ? end : strchr(line, ':');
}

void parse_line(const char* line) {
    if (line[0] == '#') return;
    const char* colon = name_end(line);
    if (!colon) return;
    TextBuffer name;
    name.assign(std::string(line, static_cast<size_t>(colon - line)).c_str());
    g_high_scores.names.append(name);
    g_high_scores.scores.append(parse_score(colon + 1));
}

// A line the reader would refuse would end its reading and lose every entry
// after it, so such an entry stays in memory only.
bool fits_in_line(const TextBuffer& name, int score) {
    char digits[16];
    int length = name.length() + 2 + snprintf(digits, sizeof digits, "%d", score);
    return length <= HIGHSCORE_LINE_MAX && !strpbrk(name.text(), "\r\n");
}

bool write_table(std::FILE* stream) {
    if (std::fputs(HIGHSCORE_HEADER, stream) == EOF) return false;
    for (int i = 0; i < g_high_scores.names.size(); ++i) {
        const TextBuffer& name = g_high_scores.names.ref(i);
        int score = g_high_scores.scores.at(i);
        if (!fits_in_line(name, score)) continue;
        if (std::fprintf(stream, "%s: %d\n", name.text(), score) < 0) return false;
    }
    return true;
}

}  // namespace

void highscore_load() {
    highscore_load_file(HIGHSCORE_FILE_NAME);
}

void highscore_load_file(const char* path) {
    g_high_scores.names.clear();
    g_high_scores.scores.clear();
    std::FILE* stream = std::fopen(path, "r");
    data_file_opened(path, stream);
    if (!stream) return;
    char line[HIGHSCORE_LINE_MAX + 1];
    while (read_line(stream, line)) parse_line(line);
    std::fclose(stream);
}

// The table in memory keeps the score either way; the player learns that the file did not.
void highscore_save() {
    std::string reason;
    if (!highscore_save_file(HIGHSCORE_FILE_NAME, &reason))
        msg_print_buffer(text_printf("The high scores could not be saved: %s.\n", reason.c_str()));
}

bool highscore_save_file(const char* path, std::string* reason) {
    std::string why;
    std::string target;
    if (!rewrite_target(path, nullptr, &target, &why)) {
        if (reason) *reason = why;
        return false;
    }
    return rewrite_file(target, write_table, reason);
}

void highscore_show() {
    msg_print("High Scores:\n");
    if (g_high_scores.names.size() == 0) {
        msg_print("No maps won yet.\n");
        return;
    }
    for (int i = 0; i < g_high_scores.names.size(); ++i) {
        msg_print_buffer(text_printf("%s: %d\n", g_high_scores.names.ref(i).text(), g_high_scores.scores.at(i)));
    }
}

int highscore_best(const TextBuffer& map_name) {
    int i = find_entry(map_name);
    return i < 0 ? -1 : g_high_scores.scores.at(i);
}

void highscore_record(const TextBuffer& map_name, int score) {
    int i = find_entry(map_name);
    if (i >= 0) {
        if (score < g_high_scores.scores.at(i)) return;
        g_high_scores.scores.set(i, score);
    } else {
        g_high_scores.names.append(map_name);
        g_high_scores.scores.append(score);
    }
    highscore_save();
}

int highscore_count() {
    return g_high_scores.names.size();
}

TextBuffer highscore_name(int i) {
    return in_range(i) ? g_high_scores.names.at(i) : TextBuffer();
}

int highscore_score(int i) {
    return in_range(i) ? g_high_scores.scores.at(i) : -1;
}
