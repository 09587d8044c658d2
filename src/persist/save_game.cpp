#include "persist/save_game.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/data_files.h"
#include "base/turn_clock.h"
#include "creature/creature.h"
#include "creature/creature_actions.h"
#include "display/screen.h"
#include "persist/safe_file.h"
#include "text/message.h"
#include "text/text_db.h"
#include "world/item.h"
#include "world/level.h"

namespace {

constexpr int INT32_BYTES = 4;
static_assert(CREATURE_TYPE_COUNT == CREATURE_COUNT, "a saved level keeps one flag per creature type");

// The creature record's int32 words before `swallowed`.
constexpr int CREATURE_WORDS = 22;
// A stream that cannot tell its size (a pipe) is trusted up to this much, so a
// hostile size field can never make the loader allocate without bound.
constexpr int64_t UNSEEKABLE_LIMIT = int64_t{64} << 20;

// What a word of the creature record may hold once loaded, in file order. Each
// range holds every value play itself can give the word, so a save of the game's
// own loads unchanged, and keeps a hostile file's words small enough that later
// sums and differences cannot overflow.
struct WordRange {
    int32_t low;
    int32_t high;
};
constexpr WordRange ANY_WORD = {INT32_MIN, INT32_MAX};  // checked against a table, or read by nothing
constexpr WordRange POSITION = {-1, LEVEL_SIDE_MAX};
constexpr WordRange COUNTER = {-CREATURE_COUNTER_MAX, CREATURE_COUNTER_MAX};
constexpr WordRange TIMER = {0, CREATURE_COUNTER_MAX};
constexpr WordRange CREATURE_WORD_RANGES[CREATURE_WORDS] = {
    ANY_WORD,  // type
    POSITION,
    POSITION,  // x, y
    POSITION,
    POSITION,  // goal
    POSITION,
    POSITION,  // home
    COUNTER,   // hp
    ANY_WORD,  // activity
    ANY_WORD,  // wander_dir
    TIMER,
    TIMER,
    TIMER,  // flee, activity and idle turns
    COUNTER,
    COUNTER,                  // times addressed and rebuked
    TIMER,                    // danger margin: from 10 down to the nearest danger
    {0, CREATURE_COUNT - 1},  // tag_shun, a creature type
    COUNTER,
    COUNTER,
    COUNTER,
    COUNTER,
    COUNTER,  // state tallies
};

int32_t clamped(int32_t value, WordRange range) {
    return value < range.low ? range.low : value > range.high ? range.high : value;
}

bool write_i32(std::FILE* stream, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    unsigned char b[INT32_BYTES] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return std::fwrite(b, 1, INT32_BYTES, stream) == INT32_BYTES;
}

bool write_byte(std::FILE* stream, int value) {
    return std::fputc(value & 0xff, stream) != EOF;
}

bool read_i32(std::FILE* stream, int32_t* value) {
    unsigned char b[INT32_BYTES];
    if (std::fread(b, 1, INT32_BYTES, stream) != INT32_BYTES) return false;
    uint32_t v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    *value = static_cast<int32_t>(v);
    return true;
}

bool read_byte(std::FILE* stream, int* value) {
    int c = std::fgetc(stream);
    if (c == EOF) return false;
    *value = c;
    return true;
}

int64_t bytes_left(std::FILE* stream) {
    long here = std::ftell(stream);
    if (here < 0 || std::fseek(stream, 0, SEEK_END) != 0) return UNSEEKABLE_LIMIT;
    long end = std::ftell(stream);
    if (std::fseek(stream, here, SEEK_SET) != 0 || end < here) return 0;
    return end - here;
}

bool in_table(int32_t value, int count) {
    return value >= 0 && value < count;
}

bool grid_cells_in_table(const IntGrid& grid, int count) {
    const int32_t* cells = grid.data();
    int64_t n = int64_t{grid.width()} * grid.height();
    for (int64_t i = 0; i < n; ++i) {
        if (!in_table(cells[i], count)) return false;
    }
    return true;
}

bool grid_matches(const IntGrid& grid, int width, int height) {
    return grid.width() == width && grid.height() == height && !grid.empty();
}

// The words of the creature record, in file order, as pointers into the record.
void creature_words(Creature* c, int32_t* words[CREATURE_WORDS]) {
    int32_t* order[CREATURE_WORDS] = {&c->type,
                                      &c->x,
                                      &c->y,
                                      &c->goal_x,
                                      &c->goal_y,
                                      &c->home_x,
                                      &c->home_y,
                                      &c->hp,
                                      &c->activity,
                                      &c->wander_dir,
                                      &c->flee_turns,
                                      &c->activity_turns,
                                      &c->idle_turns,
                                      &c->mood.times_addressed,
                                      &c->mood.times_rebuked,
                                      &c->mood.danger_margin,
                                      &c->mood.tag_shun,
                                      &c->mood.state_tally[0],
                                      &c->mood.state_tally[1],
                                      &c->mood.state_tally[2],
                                      &c->mood.state_tally[3],
                                      &c->mood.state_tally[4]};
    std::memcpy(words, order, sizeof(order));
}

bool write_levels(std::FILE* stream, const Level* first) {
    if (!write_i32(stream, g_saved_word_a) || !write_i32(stream, g_saved_word_b)) return false;
    for (const Level* level = first; level; level = level->next_level) {
        if (!write_byte(stream, 1) || !level->save(stream)) return false;
    }
    return write_byte(stream, 0);
}

Creature* first_father(Level* first) {
    for (Level* level = first; level; level = level->next_level) {
        for (Creature* c = level->creatures; c; c = c->next) {
            if (c->type == CREATURE_YOU) return c;
        }
    }
    return nullptr;
}

// Reads the chain of levels; null when the file holds none or is damaged.
Level* read_levels(std::FILE* stream, bool* damaged) {
    int32_t word_a = 0;
    int32_t word_b = 0;
    int flag = 0;
    if (!read_i32(stream, &word_a) || !read_i32(stream, &word_b) || !read_byte(stream, &flag)) {
        *damaged = true;
        return nullptr;
    }
    Level* first = nullptr;
    Level* last = nullptr;
    while (flag != 0) {
        Level* level = new Level();
        if (!level->load(stream) || !read_byte(stream, &flag)) {
            delete level;
            delete first;
            *damaged = true;
            return nullptr;
        }
        if (last) {
            last->next_level = level;
            level->prev_level = last;
        } else {
            first = level;
        }
        last = level;
    }
    // Anything after the closing flag means the file is not one of ours.
    if (std::fgetc(stream) != EOF) {
        delete first;
        *damaged = true;
        return nullptr;
    }
    if (first) {
        g_saved_word_a = word_a;
        g_saved_word_b = word_b;
    }
    return first;
}

}  // namespace

bool text_save(std::FILE* stream, const TextBuffer& text) {
    int32_t length = text.length();
    if (length == 0) return write_i32(stream, 0);
    return write_i32(stream, length + 1) &&
           std::fwrite(text.text(), 1, static_cast<size_t>(length) + 1, stream) == static_cast<size_t>(length) + 1;
}

bool text_load(std::FILE* stream, TextBuffer& text) {
    int32_t n = 0;
    if (!read_i32(stream, &n) || n < 0 || n > bytes_left(stream)) return false;
    if (n == 0) {
        text = TextBuffer();
        return true;
    }
    std::string bytes(static_cast<size_t>(n), '\0');
    if (std::fread(&bytes[0], 1, bytes.size(), stream) != bytes.size()) return false;
    text.assign(bytes.c_str());  // up to the first zero byte
    return true;
}

bool Item::save(std::FILE* stream) const {
    return write_i32(stream, type) && write_i32(stream, x) && write_i32(stream, y) && write_i32(stream, count) &&
           write_i32(stream, timer) && write_byte(stream, placed ? 1 : 0);
}

Item* item_load(std::FILE* stream) {
    Item* item = new Item();
    int placed = 0;
    if (!read_i32(stream, &item->type) || !read_i32(stream, &item->x) || !read_i32(stream, &item->y) ||
        !read_i32(stream, &item->count) || !read_i32(stream, &item->timer) || !read_byte(stream, &placed) ||
        !in_table(item->type, ITEM_COUNT)) {
        delete item;
        return nullptr;
    }
    item->placed = placed != 0;
    item->x = clamped(item->x, POSITION);
    item->y = clamped(item->y, POSITION);
    return item;
}

bool Creature::save(std::FILE* stream) const {
    int32_t* words[CREATURE_WORDS];
    creature_words(const_cast<Creature*>(this), words);
    for (int i = 0; i < CREATURE_WORDS; ++i) {
        if (!write_i32(stream, *words[i])) return false;
    }
    if (!write_i32(stream, swallowed ? 1 : 0)) return false;
    for (const Item* item = items; item; item = item->next) {
        if (!write_byte(stream, 1) || !item->save(stream)) return false;
    }
    return write_byte(stream, 0);
}

Creature* creature_load(std::FILE* stream) {
    Creature* c = new Creature();
    int32_t* words[CREATURE_WORDS];
    creature_words(c, words);
    int32_t swallowed = 0;
    bool ok = true;
    for (int i = 0; ok && i < CREATURE_WORDS; ++i) {
        ok = read_i32(stream, words[i]);
        *words[i] = clamped(*words[i], CREATURE_WORD_RANGES[i]);
    }
    ok = ok && read_i32(stream, &swallowed) && in_table(c->type, CREATURE_COUNT) &&
         in_table(c->activity, ACTIVITY_COUNT);
    c->swallowed = swallowed != 0;
    int flag = 0;
    ok = ok && read_byte(stream, &flag);
    while (ok && flag != 0) {
        Item* item = item_load(stream);
        ok = item != nullptr;
        if (ok) {
            creature_add_item(c, item);
            ok = read_byte(stream, &flag);
        }
    }
    if (!ok) {
        creature_destroy_single(c);
        return nullptr;
    }
    return c;
}

bool Level::save(std::FILE* stream) const {
    // Grids that disagree with the level's size would write a file no loader can read.
    if (!grid_matches(terrain, width, height) || !grid_matches(tile_flags, width, height) ||
        !grid_matches(moisture, width, height)) {
        return false;
    }
    if (!write_i32(stream, width) || !write_i32(stream, height) || !terrain.write(stream) ||
        !tile_flags.write(stream) || !moisture.write(stream) || !text_save(stream, intro_text) ||
        !write_i32(stream, static_cast<int32_t>(piece_count)) || !write_i32(stream, piece_total)) {
        return false;
    }
    for (int i = 0; i < CREATURE_TYPE_COUNT; ++i) {
        if (!write_byte(stream, had_creature[i] ? 1 : 0)) return false;
    }
    for (const Creature* c = creatures; c; c = c->next) {
        if (!write_byte(stream, 1) || !c->save(stream)) return false;
    }
    if (!write_byte(stream, 0)) return false;
    for (const Item* item = items; item; item = item->next) {
        if (!write_byte(stream, 1) || !item->save(stream)) return false;
    }
    return write_byte(stream, 0);
}

bool Level::load(std::FILE* stream) {
    int32_t w = 0;
    int32_t h = 0;
    // A map frame without rows reads as a level of no height, which must come back too.
    if (!read_i32(stream, &w) || !read_i32(stream, &h) || w < 1 || h < 0) return false;
    // No level larger than a map may be; and three grids must fit in what is left
    // of the file before anything is allocated.
    int64_t cells = int64_t{w} * h;
    if (w > LEVEL_SIDE_MAX || h > LEVEL_SIDE_MAX || cells > LEVEL_CELLS_MAX) return false;
    if (cells * 3 * INT32_BYTES > bytes_left(stream)) return false;
    IntGrid new_terrain(w, h);
    IntGrid new_flags(w, h);
    IntGrid new_moisture(w, h);
    if (!new_terrain.read(stream) || !new_flags.read(stream) || !new_moisture.read(stream) ||
        !grid_cells_in_table(new_terrain, TERRAIN_COUNT)) {
        return false;
    }
    width = w;
    height = h;
    terrain = new_terrain;
    tile_flags = new_flags;
    forget_visible_tiles();
    moisture = new_moisture;
    invalidate_caches();

    int32_t count = 0;
    if (!text_load(stream, intro_text) || !read_i32(stream, &count) || !read_i32(stream, &piece_total)) return false;
    piece_count = static_cast<uint32_t>(count);
    for (int i = 0; i < CREATURE_TYPE_COUNT; ++i) {
        int b = 0;
        if (!read_byte(stream, &b)) return false;
        had_creature[i] = b != 0;
    }
    int flag = 0;
    if (!read_byte(stream, &flag)) return false;
    while (flag != 0) {
        Creature* c = creature_load(stream);
        if (!c) return false;
        add_creature(c);
        if (!read_byte(stream, &flag)) return false;
    }
    if (!read_byte(stream, &flag)) return false;
    while (flag != 0) {
        Item* item = item_load(stream);
        if (!item) return false;
        add_item(item);
        if (!read_byte(stream, &flag)) return false;
    }
    return true;
}

bool save_game(Level* first) {
    return save_game_to(first, SAVE_FILE_NAME);
}

bool save_game_to(Level* first, const char* path) {
    scr_hold_signals(true);
    SafeFile file;
    bool ok = safe_file_open(&file, path);
    if (ok) {
        errno = 0;  // a level that cannot be written whole fails without a system error
        ok = safe_file_commit(&file, write_levels(file.stream, first));
    }
    scr_hold_signals(false);
    return ok;
}

Level* load_game(bool* damaged) {
    return load_game_from(SAVE_FILE_NAME, damaged);
}

namespace {

// Non-blocking, so a fifo in the save's place cannot hang the start-up; null
// (damaged when something is there that is not a file) when it cannot be read.
std::FILE* open_save(const char* path, bool* damaged) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        data_file_opened(path, nullptr);
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        data_file_opened(path, nullptr);
        *damaged = true;
        return nullptr;
    }
    std::FILE* stream = fdopen(fd, "rb");
    data_file_opened(path, stream);
    if (!stream) close(fd);
    return stream;
}

}  // namespace

Level* load_game_from(const char* path, bool* damaged) {
    bool ignored = false;
    if (!damaged) damaged = &ignored;
    *damaged = false;
    g_father = nullptr;
    std::FILE* stream = open_save(path, damaged);
    if (!stream) return nullptr;
    Level* first = load_game_stream(stream, damaged);
    std::fclose(stream);
    return first;
}

bool saved_game_is_whole(const char* path) {
    bool damaged = false;
    std::FILE* stream = open_save(path, &damaged);
    if (!stream) return false;
    // Reading sets the game-wide words it finds; the game in progress keeps its own.
    const int32_t word_a = g_saved_word_a;
    const int32_t word_b = g_saved_word_b;
    Creature* father = g_father;
    Level* first = read_levels(stream, &damaged);
    std::fclose(stream);
    bool whole = first != nullptr;
    delete first;
    g_father = father;
    g_saved_word_a = word_a;
    g_saved_word_b = word_b;
    return whole;
}

Level* load_game_stream(std::FILE* stream, bool* damaged) {
    bool ignored = false;
    if (!damaged) damaged = &ignored;
    *damaged = false;
    g_father = nullptr;
    Level* first = read_levels(stream, damaged);
    if (!first) {
        g_father = nullptr;
        return nullptr;
    }
    g_father = first_father(first);
    msg_print_buffer(text_get2("welcomeback", "You"));
    msg_prompt();
    return first;
}
