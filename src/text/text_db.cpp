/*
 * Parses a text file of keyed entries into a table held in memory and looks bodies up by key. A
 * line that starts in the first column is a key, and the indented or blank lines after it are
 * joined into its body. The load functions all end in text_load_stream, which replaces the shared
 * table g_text_db. Before a load or after text_free, lookups give the missing-entry message and
 * the count is 0.
 */
#include "text/text_db.h"

#include "base/data_files.h"
#include "base/data_paths.h"
#include "base/grow_list.h"
#include "text/grammar.h"

namespace {

// Keys and bodies in file order, always of equal length.
struct TextDb {
    GrowList<TextBuffer> keys;
    GrowList<TextBuffer> bodies;
};

TextDb* g_text_db = nullptr;

constexpr int MAX_JOIN_INDENT = 4;
// Room for one character past the limit, so that a CR before the LF can still be told apart.
constexpr int LINE_BUFFER_SIZE = TEXT_LINE_MAX + 2;

enum LineResult { LINE_READ, LINE_END_OF_FILE, LINE_TOO_LONG };

bool is_whitespace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Reads one line into `line`, cut at its first carriage return; a line longer than the
// limit is reported without being stored, and the rest of it is left unread.
LineResult read_line(std::FILE* stream, char (&line)[LINE_BUFFER_SIZE]) {
    int n = 0;
    int c = 0;
    while ((c = std::getc(stream)) != EOF && c != '\n') {
        if (n == TEXT_LINE_MAX + 1) return LINE_TOO_LONG;
        line[n++] = static_cast<char>(c);
    }
    if (c == EOF && n == 0) return LINE_END_OF_FILE;
    // With the limit at 499, a 500th character is accepted only if it is the CR of a CRLF ending.
    if (n == TEXT_LINE_MAX + 1) {
        if (line[n - 1] != '\r') return LINE_TOO_LONG;
        --n;
    }
    line[n] = '\0';
    for (int i = 0; i < n; ++i) {
        if (line[i] == '\r') {
            line[i] = '\0';
            break;
        }
    }
    return LINE_READ;
}

int indentation(const char* line) {
    int n = 0;
    while (is_whitespace(line[n])) ++n;
    return n;
}

void add_body_line(TextBuffer& body, const char* line) {
    const int indent = indentation(line);
    if (line[indent] == '\0') {
        body.append("\n\n");
        return;
    }
    // Deeper indentation keeps its own line and loses four characters: six spaces leave a newline
    // and two spaces.
    if (indent > MAX_JOIN_INDENT) {
        body.append("\n");
        body.append(line + MAX_JOIN_INDENT);
        return;
    }
    const char last = body.char_from_end(0);
    // No separator goes in at the start of a body or after a newline, so paragraphs begin flush.
    if (body.non_empty() && last != '\n') body.append(grammar_is_sentence_end(last) ? "  " : " ");
    body.append(line + indent);
}

void add_entry(const TextBuffer& key, const TextBuffer& body) {
    g_text_db->keys.append(key);
    g_text_db->bodies.append(body);
}

}  // namespace

void text_load() {
    text_load_file(TEXT_DB_FILE_NAME);
}

void text_load_file(const char* path) {
    std::FILE* stream = path ? std::fopen(path, "r") : nullptr;
    data_file_opened(path, stream);
    text_load_stream(stream);
    if (stream) std::fclose(stream);
}

void text_load_stream(std::FILE* stream) {
    text_free();
    g_text_db = new TextDb;
    if (!stream) return;
    char line[LINE_BUFFER_SIZE];
    bool in_entry = false;
    TextBuffer key;
    TextBuffer body;
    LineResult result;
    // An overlong line ends the load like the end of the file; entries read so far stay, including
    // the one in progress.
    while ((result = read_line(stream, line)) == LINE_READ) {
        if (in_entry) {
            if (line[0] == '\0' || is_whitespace(line[0])) {
                add_body_line(body, line);
                continue;
            }
            // An unindented line closes the entry and is then tested as a key itself. A '#' line
            // closes it too, so indented lines after that are skipped until the next key.
            add_entry(key, body);
            in_entry = false;
        }
        if (line[0] == '#' || line[0] == '\0' || is_whitespace(line[0])) continue;
        key = TextBuffer(line);
        body = TextBuffer("");
        in_entry = true;
    }
    if (in_entry) add_entry(key, body);
}

void text_free() {
    delete g_text_db;
    g_text_db = nullptr;
}

TextBuffer text_get(const char* key) {
    if (!key) key = "";
    if (g_text_db) {
        // Searched in file order, so the first of duplicate keys wins.
        for (int i = 0; i < g_text_db->keys.size(); ++i)
            if (g_text_db->keys.ref(i).equals(key)) return g_text_db->bodies.ref(i);
    }
    return text_printf("Missing text entry: \"%s\".", key);
}

TextBuffer text_get2(const char* section, const char* name) {
    // "intro" and "title" look up "intro::title".
    TextBuffer key = text_printf("%s::%s", section ? section : "", name ? name : "");
    return text_get(key.text());
}

int text_entry_count() {
    return g_text_db ? g_text_db->keys.size() : 0;
}
