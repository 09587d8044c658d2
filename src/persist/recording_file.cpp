/*
 * Turns a Recording into line-based text and back, and keeps that text on disk. Saving builds the
 * whole text in memory and hands it to a SafeFile; loading reads the whole file and lets
 * recording_parse walk it once with a Reader. The text runs from the magic line and header through
 * files, listings and checks to an answers line, the answers and an optional ending. Writer and
 * parser must change together, since the keywords, number order and escapes written by one are
 * read back by the other.
 */
#include "persist/recording_file.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/screen.h"
#include "persist/safe_file.h"

namespace {

const char* const MAGIC = "brookvigil-recording 1";

// Indexed by RecordingEnd when written and cast from the index when read, so the order must follow
// that enum; the loop limit of 3 in parse_ending must follow the length.
const char* const END_WORDS[] = {"cut-off", "quit", "signal"};

// 64-bit FNV-1a: XOR first, then multiply. Stored sums are compared with fresh ones, so a change
// here makes existing recordings with file copies fail to load.
uint64_t checksum(const std::string& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Names end their line, so the two characters that could break it are escaped.
std::string escaped(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Works from left to right, so a backslash pair is used up before the next letter is looked at: a
// real backslash followed by n is stored as \\n and comes back as those two characters, not as a
// line feed. A lone backslash at the end is kept.
std::string unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

void append_line(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append_line(std::string* out, const char* format, ...) {
    // vsnprintf cuts anything past 255 characters, so only lines made of keywords and numbers come
    // through here; names and the version are appended directly.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    *out += line;
    *out += '\n';
}

// Reads the text line by line; a file's bytes are taken by count.
class Reader {
public:
    // Keeps a reference, so the text must outlive the Reader.
    explicit Reader(const std::string& text) : text_(text) {}

    bool at_end() const { return pos_ >= text_.size(); }
    int line_number() const { return line_; }

    bool line(std::string* out) {
        if (pos_ >= text_.size()) return false;
        size_t end = text_.find('\n', pos_);
        // A last line without its line feed is not handed out and pos_ stays put, so at_end()
        // remains false and the callers can tell a torn tail from a complete one.
        if (end == std::string::npos) return false;
        *out = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        ++line_;
        return true;
    }

    bool bytes(size_t count, std::string* out) {
        // pos_ never passes the end, so the subtraction cannot wrap, and an oversized count is
        // refused before text_ is indexed.
        if (text_.size() - pos_ < count + 1 || text_[pos_ + count] != '\n') return false;
        *out = text_.substr(pos_, count);
        // Line feeds inside the copied bytes count too, so later error messages give the line an
        // editor would show.
        for (char c : *out) line_ += c == '\n';
        pos_ += count + 1;
        ++line_;
        return true;
    }

private:
    const std::string& text_;
    size_t pos_ = 0;
    int line_ = 0;
};

// The word after `keyword` and a blank; false when the line does not start so.
bool after(const std::string& line, const char* keyword, std::string* rest) {
    size_t n = std::strlen(keyword);
    if (line.compare(0, n, keyword) != 0 || line.size() <= n || line[n] != ' ') return false;
    *rest = line.substr(n + 1);
    return true;
}

// Whole decimal numbers separated by single blanks, then optionally the rest of the line.
bool numbers(const std::string& text, long long* values, int count, std::string* rest) {
    const char* p = text.c_str();
    for (int i = 0; i < count; ++i) {
        if (i > 0 && *p++ != ' ') return false;
        char* end = nullptr;
        // strtoll sets errno on overflow but never clears it, so an old value would look like a
        // failure.
        errno = 0;
        values[i] = std::strtoll(p, &end, 10);
        if (end == p || errno != 0) return false;
        p = end;
    }
    // Without rest the numbers must reach the end of the text, so 12x fails; with it exactly one
    // blank is dropped, so a path that starts with a blank keeps it.
    if (!rest) return *p == '\0';
    if (*p != ' ') return false;
    *rest = p + 1;
    return true;
}

bool parse_header(Reader& in, Recording* recording) {
    std::string line, rest;
    long long v[2 + TERM_KEY_COUNT];
    if (!in.line(&line) || !after(line, "version", &recording->version)) return false;
    if (!in.line(&line) || !after(line, "seed", &rest) || !numbers(rest, v, 1, nullptr) || v[0] < 0 ||
        v[0] > 0xFFFFFFFFll)
        return false;
    recording->seed = static_cast<uint32_t>(v[0]);
    if (!in.line(&line) || !after(line, "terminal", &rest) || !numbers(rest, v, 2 + TERM_KEY_COUNT, nullptr))
        return false;
    recording->terminal.columns = static_cast<int>(v[0]);
    recording->terminal.lines = static_cast<int>(v[1]);
    for (int k = 0; k < TERM_KEY_COUNT; ++k) recording->terminal.raw_codes[k] = static_cast<int>(v[2 + k]);
    return true;
}

// Always returns false, so callers can return it directly; the number is that of the last line
// taken whole.
bool bad_line(const Reader& in, std::string* error) {
    *error = "The recording is damaged at line " + std::to_string(in.line_number()) + ".";
    return false;
}

// A file entry: "file LENGTH CHECKSUM PATH", then the bytes and a line feed.
bool parse_file(Reader& in, const std::string& rest, Recording* recording, std::string* error) {
    long long length = 0;
    std::string tail;
    // tail is 16 checksum digits, a blank and the path; 18 is 16 + 1 + 1, so a path of at least
    // one character is required.
    if (!numbers(rest, &length, 1, &tail) || length < 0 || tail.size() < 18 || tail[16] != ' ')
        return bad_line(in, error);
    RecordedFile file;
    file.found = true;
    file.path = unescaped(tail.substr(17));
    uint64_t sum = std::strtoull(tail.substr(0, 16).c_str(), nullptr, 16);
    if (!in.bytes(static_cast<size_t>(length), &file.bytes) || checksum(file.bytes) != sum) {
        *error = "The recording's copy of " + file.path + " is damaged.";
        return false;
    }
    recording->files.push_back(file);
    return true;
}

bool parse_listing(Reader& in, const std::string& rest, Recording* recording, std::string* error) {
    long long count = 0;
    std::string path;
    if (!numbers(rest, &count, 1, &path) || count < 0) return bad_line(in, error);
    RecordedListing listing;
    listing.path = unescaped(path);
    std::string name;
    // Names are added as their lines are found, so a count larger than the text holds ends in an
    // error without memory being set aside for it.
    for (long long i = 0; i < count; ++i) {
        if (!in.line(&name)) return bad_line(in, error);
        listing.names.push_back(unescaped(name));
    }
    recording->listings.push_back(listing);
    return true;
}

bool parse_answer(const std::string& line, Recording* recording) {
    std::string rest;
    long long v[2];
    if (after(line, "key", &rest) && numbers(rest, v, 2, nullptr) && v[0] >= 0) {
        recording->answers.push_back({static_cast<int>(v[0]), static_cast<int>(v[1]), 1});
        return true;
    }
    if (after(line, "none", &rest) && numbers(rest, v, 2, nullptr) && v[1] > 0) {
        // A negative key is what sends recording_text to its none branch: none 12 40 becomes key
        // -1, turn 12, count 40.
        recording->answers.push_back({-1, static_cast<int>(v[0]), static_cast<int>(v[1])});
        return true;
    }
    return false;
}

bool parse_ending(Reader& in, const std::string& first, Recording* recording, std::string* error) {
    std::string word, line;
    if (!after(first, "end", &word)) return bad_line(in, error);
    bool known = false;
    for (int i = 0; i < 3; ++i)
        if (word == END_WORDS[i]) {
            recording->end = static_cast<RecordingEnd>(i);
            known = true;
        }
    if (!known) return bad_line(in, error);
    // The final line is optional, but a whole line after the end line must be that one; a torn one
    // is caught by at_end() below.
    if (in.line(&line) && !after(line, "final", &recording->final_state)) return bad_line(in, error);
    if (!in.at_end()) return bad_line(in, error);
    return true;
}

}  // namespace

std::string recording_text(const Recording& recording) {
    std::string out;
    out += std::string(MAGIC) + "\n";
    out += "version " + recording.version + "\n";
    append_line(&out, "seed %" PRIu32, recording.seed);
    out += "terminal " + std::to_string(recording.terminal.columns) + " " + std::to_string(recording.terminal.lines);
    for (int code : recording.terminal.raw_codes) out += " " + std::to_string(code);
    out += "\n";
    for (const RecordedFile& file : recording.files) {
        if (!file.found) {
            out += "nofile " + escaped(file.path) + "\n";
            continue;
        }
        // The name goes on by itself: it may be longer than a formatted line holds.
        append_line(&out, "file %zu %016" PRIx64, file.bytes.size(), checksum(file.bytes));
        // append_line closed the line; its line feed becomes the blank before the path.
        out.back() = ' ';
        out += escaped(file.path) + "\n";
        out += file.bytes;
        out += '\n';
    }
    for (const RecordedListing& listing : recording.listings) {
        out += "listing " + std::to_string(listing.names.size()) + " " + escaped(listing.path) + "\n";
        for (const std::string& name : listing.names) out += escaped(name) + "\n";
    }
    for (const RecordedCheck& check : recording.checks)
        out += std::string("exists ") + (check.exists ? "1 " : "0 ") + escaped(check.path) + "\n";
    out += "answers\n";
    for (const RecordedAnswer& answer : recording.answers) {
        if (answer.key >= 0) {
            // A key answer with count 3 becomes three key lines, and reads back as three answers
            // of count 1.
            for (int i = 0; i < answer.count; ++i) append_line(&out, "key %d %d", answer.key, answer.turn);
        } else {
            append_line(&out, "none %d %d", answer.turn, answer.count);
        }
    }
    // A cut-off recording gets no end line, and recording_parse takes that absence as
    // RECORDING_END_CUT_OFF.
    if (recording.end != RECORDING_END_CUT_OFF) {
        out += std::string("end ") + END_WORDS[recording.end] + "\n";
        if (!recording.final_state.empty()) out += "final " + recording.final_state + "\n";
    }
    return out;
}

// On failure the recording may be left partly filled, so use it only when this returns true.
bool recording_parse(const std::string& text, Recording* recording, std::string* error) {
    *recording = Recording();
    Reader in(text);
    std::string line, rest;
    if (!in.line(&line) || line != MAGIC) {
        *error = "This is not a Brookvigil recording.";
        return false;
    }
    if (!parse_header(in, recording)) return bad_line(in, error);
    for (;;) {
        if (!in.line(&line)) return bad_line(in, error);
        if (line == "answers") break;
        if (after(line, "file", &rest)) {
            if (!parse_file(in, rest, recording, error)) return false;
        } else if (after(line, "nofile", &rest)) {
            recording->files.push_back({unescaped(rest), false, ""});
        } else if (after(line, "exists", &rest) && (rest.rfind("0 ", 0) == 0 || rest.rfind("1 ", 0) == 0)) {
            recording->checks.push_back({unescaped(rest.substr(2)), rest[0] == '1'});
        } else if (after(line, "listing", &rest)) {
            if (!parse_listing(in, rest, recording, error)) return false;
        } else {
            return bad_line(in, error);
        }
    }
    while (in.line(&line)) {
        if (parse_answer(line, recording)) continue;
        return parse_ending(in, line, recording, error);
    }
    // No ending: the recorded program was cut off after its last flush.
    if (!in.at_end()) return bad_line(in, error);
    recording->end = RECORDING_END_CUT_OFF;
    return true;
}

bool recording_save(const char* path, const Recording& recording) {
    std::string text = recording_text(recording);
    // Held until the commit is over, so that a quit does not fall between making the temporary
    // file and renaming it.
    scr_hold_signals(true);
    SafeFile file;
    bool ok = safe_file_open(&file, path);
    // A short write reaches the commit as false, which removes the temporary file and leaves the
    // old recording in place.
    if (ok) ok = safe_file_commit(&file, std::fwrite(text.data(), 1, text.size(), file.stream) == text.size());
    scr_hold_signals(false);
    return ok;
}

bool recording_load(const char* path, Recording* recording, std::string* error) {
    std::FILE* stream = std::fopen(path, "rb");
    if (!stream) {
        *error = std::string("Cannot read the recording ") + path + ": " + std::strerror(errno) + ".";
        return false;
    }
    std::string text;
    char block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, stream)) > 0;) text.append(block, n);
    std::fclose(stream);
    return recording_parse(text, recording, error);
}
