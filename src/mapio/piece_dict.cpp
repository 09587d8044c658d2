/*
 * Reads map pieces drawn as 5 by 5 character blocks from a text dictionary, stores each in eight
 * orientations, and picks a random one whose edges fit the four sides asked for. Loading only
 * links pieces into a list; a lookup builds the index when the list has changed. With few distinct
 * edge codes a request selects a slot in a flat table, filled on first use by intersecting
 * per-side bit sets; otherwise a hash map keeps lists found by scanning. Lookups are const yet
 * write this mutable state, so calls on one dictionary must not overlap between threads.
 */
#include "mapio/piece_dict.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/byte_lanes.h"
#include "base/data_files.h"
#include "base/data_paths.h"
#include "base/prefetch.h"
#include "base/random.h"
#include "world/level.h"

namespace {

constexpr int CELL_COUNT = PIECE_SIZE * PIECE_SIZE;
constexpr int ORIENTATION_COUNT = 8;

// Packs three cells into one number, the first in the high byte: three '^' cells (0x5E) give
// 0x5E5E5E. The casts to unsigned char keep codes within 0 to 0xFFFFFF, so none can equal EDGE_ANY
// or NO_CODE.
int code_of(const char* cells, int a, int b, int c) {
    return (static_cast<unsigned char>(cells[a]) << 16) | (static_cast<unsigned char>(cells[b]) << 8) |
           static_cast<unsigned char>(cells[c]);
}

// A code no piece shows: edge codes are never negative.
constexpr int NO_CODE = -2;

// A code's number among `codes`, as code_number gives it (1 when absent).
int number_in(const std::vector<int>& codes, int code) {
    const auto at = std::find(codes.begin(), codes.end(), code);
    // The first code gets number 2, because 0 stands for any code and 1 for an absent one.
    return at == codes.end() ? 1 : static_cast<int>(at - codes.begin()) + 2;
}

// The test is exact apart from EDGE_ANY, so a request for NO_CODE fits nothing.
bool side_fits(int wanted, int code) {
    return wanted == EDGE_ANY || wanted == code;
}

// Reads one line into `line` (cut at its first CR or LF); false at the end of
// the file and for a line longer than the dictionary allows, which ends the
// reading as if the file stopped before it.
bool read_line(std::FILE* stream, char (&line)[PIECE_LINE_MAX + 1]) {
    int length = 0;
    int ch = getc_unlocked(stream);
    if (ch == EOF) return false;
    // The line is cut at its first CR, or at a NUL before it.
    int cut = -1;
    while (ch != EOF && ch != '\n') {
        // length counts every raw character, even those after the cut, so the limit applies to the
        // whole line. The buffer's one extra place is kept for the closing NUL.
        if (length == PIECE_LINE_MAX) {
            // A CR just before the LF is part of the line end, not of the line.
            if (ch == '\r') {
                int after = getc_unlocked(stream);
                if (after == '\n' || after == EOF) break;
            }
            return false;
        }
        if (cut < 0 && (ch == '\r' || ch == '\0')) cut = length;
        line[length++] = static_cast<char>(ch);
        ch = getc_unlocked(stream);
    }
    line[cut < 0 ? length : cut] = '\0';
    return true;
}

// Orientation o: bit 0 keeps the rows, bit 1 keeps the columns (each is
// mirrored when clear), bit 2 swaps rows and columns; o = 3 is the piece as drawn.
struct Orientations {
    uint8_t target[ORIENTATION_COUNT][CELL_COUNT];  // where each source cell goes
    constexpr Orientations() : target{} {
        for (int o = 0; o < ORIENTATION_COUNT; ++o) {
            for (int r = 0; r < PIECE_SIZE; ++r) {
                for (int c = 0; c < PIECE_SIZE; ++c) {
                    // For o = 0 both axes are mirrored, so source cell 0 goes to cell 24. For o =
                    // 7 only the swap applies: cell 1 (row 0, column 1) goes to row 1, column 0,
                    // which is cell 5.
                    int a = (o & 1) ? r : PIECE_SIZE - 1 - r;
                    int b = (o & 2) ? c : PIECE_SIZE - 1 - c;
                    int row = (o & 4) ? b : a;
                    int column = (o & 4) ? a : b;
                    target[o][r * PIECE_SIZE + c] = static_cast<uint8_t>(row * PIECE_SIZE + column);
                }
            }
        }
    }
};
constexpr Orientations ORIENTATIONS;

// Writes each source cell to its target, so source and out must be different buffers. Each
// orientation is a permutation of the cells, so all of out gets filled.
void orient(const char* source, int o, char* out) {
    for (int k = 0; k < CELL_COUNT; ++k) out[ORIENTATIONS.target[o][k]] = source[k];
}

}  // namespace

// The code covers the middle three cells of a side and leaves out the corners. Opposite sides are
// read in the same direction, left to right or top to bottom, so two pieces whose touching edges
// look alike have equal codes there.
int Piece::edge_code(PieceSide side) const {
    switch (side) {
        case SIDE_TOP:
            return code_of(cells, 1, 2, 3);
        case SIDE_RIGHT:
            return code_of(cells, 9, 14, 19);
        case SIDE_BOTTOM:
            return code_of(cells, 21, 22, 23);
        case SIDE_LEFT:
            return code_of(cells, 5, 10, 15);
    }
    return EDGE_ANY;
}

bool Piece::matches(int top, int right, int bottom, int left) const {
    return side_fits(top, edge_code(SIDE_TOP)) && side_fits(right, edge_code(SIDE_RIGHT)) &&
           side_fits(bottom, edge_code(SIDE_BOTTOM)) && side_fits(left, edge_code(SIDE_LEFT));
}

// x0 and y0 place the piece's top left cell; columns add to x and rows to y.
void Piece::stamp(Level& level, const Legend& legend, int x0, int y0) const {
    for (int i = 0; i < PIECE_SIZE; ++i)
        for (int j = 0; j < PIECE_SIZE; ++j) level.apply_symbol(x0 + j, y0 + i, legend, cells[i * PIECE_SIZE + j]);
}

PieceDict::~PieceDict() {
    delete_pieces();
}

// The lists and indexes that point at pieces go before the blocks that own them. Marking the block
// as full makes the next new_piece allocate one instead of reaching into the emptied vector.
void PieceDict::delete_pieces() {
    match_cache_.clear();
    match_lists_.clear();
    table_.clear();
    for (std::vector<uint64_t>& sets : side_sets_) sets.clear();
    entries_.clear();
    fits_.clear();
    pieces = nullptr;
    piece_blocks_.clear();
    block_used_ = PIECE_BLOCK_SIZE;
}

std::shared_ptr<const PieceDict> current_piece_dict() {
    static std::shared_ptr<const PieceDict> kept;
    static std::string kept_text;
    std::FILE* stream = std::fopen(PIECE_DICT_FILE_NAME, "r");
    data_file_opened(PIECE_DICT_FILE_NAME, stream);
    // The kept dictionary is left alone here, so it is used again once the file opens with the
    // same text.
    if (!stream) return std::make_shared<const PieceDict>();
    std::string text;
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, stream)) > 0;) text.append(block, n);
    if (!kept || text != kept_text) {
        // The comparison has read the stream to its end, so the parser must start again from the
        // top.
        std::rewind(stream);
        std::shared_ptr<PieceDict> read = std::make_shared<PieceDict>();
        read->load_stream(stream);
        // Replacing kept only drops this function's share: a caller still holding the old
        // dictionary keeps it alive.
        kept = std::move(read);
        kept_text = std::move(text);
    }
    std::fclose(stream);
    return kept;
}

// Adds to whatever is already loaded. A null or unopenable path changes nothing in the dictionary,
// but the attempt is still reported through data_file_opened.
void PieceDict::load_file(const char* path) {
    std::FILE* stream = path ? std::fopen(path, "r") : nullptr;
    data_file_opened(path, stream);
    if (!stream) return;
    load_stream(stream);
    std::fclose(stream);
}

void PieceDict::load_stream(std::FILE* stream) {
    char line[PIECE_LINE_MAX + 1];
    bool in_piece = false;
    int rows = 0;
    char work[CELL_COUNT];
    while (read_line(stream, line)) {
        if (in_piece) {
            // This '+' only closes the piece. The next piece needs its own opening '+', since the
            // line is used up here.
            if (line[0] == '+') {
                add_piece(work);
                in_piece = false;
            } else if (line[0] == '|' && rows < PIECE_SIZE) {
                // Cells a short row does not reach stay blank.
                for (int c = 0; c < PIECE_SIZE && line[1 + c] != '\0'; ++c) work[rows * PIECE_SIZE + c] = line[1 + c];
                ++rows;
            }
            // Inside a piece, lines of other kinds are skipped, so neither comments nor legend
            // entries are recognised there.
            continue;
        }
        // The space is required, so "#:" still reaches the legend test and defines the symbol '#'.
        if (line[0] == '#' && line[1] == ' ') continue;
        if (line[0] != '\0' && line[1] == ':') legend_add(legend, line[0], line + 2, 0, 0, 0, 0);
        if (line[0] == '+') {
            in_piece = true;
            rows = 0;
            std::memset(work, ' ', sizeof work);
        }
    }
    // Input that ends before the closing '+' still yields the piece, with its unread rows blank.
    if (in_piece) add_piece(work);
}

// Drops everything derived from the old list, then puts the eight orientations at its head, the
// last one first. Symmetric drawings are not reduced: their identical orientations remain separate
// entries, so every drawing has eight.
void PieceDict::add_piece(const char* work) {
    match_cache_.clear();
    match_lists_.clear();
    table_.clear();
    for (std::vector<uint64_t>& sets : side_sets_) sets.clear();
    entries_.clear();
    fits_.clear();
    for (int o = 0; o < ORIENTATION_COUNT; ++o) {
        Piece* piece = new_piece();
        orient(work, o, piece->cells);
        piece->next = pieces;
        pieces = piece;
    }
}

// Pieces live in blocks the dictionary owns, a few thousand of them in a
// handful of allocations; the list links them in any order.
Piece* PieceDict::new_piece() {
    if (block_used_ == PIECE_BLOCK_SIZE) {
        // Growing the vector moves only the owning pointers, so pieces already handed out keep
        // their addresses.
        piece_blocks_.emplace_back(new Piece[PIECE_BLOCK_SIZE]);
        block_used_ = 0;
    }
    return &piece_blocks_.back()[block_used_++];
}

void PieceDict::index_entries() const {
    match_cache_.clear();
    match_lists_.clear();
    entries_.clear();
    fits_.clear();
    codes_.clear();
    // Each side's code number (its place in codes_), found as the entry is read.
    std::vector<uint8_t> numbers;
    int count = 0;
    for (const Piece* p = pieces; p; p = p->next) ++count;
    entries_.reserve(static_cast<size_t>(count));
    fits_.reserve(static_cast<size_t>(count));
    numbers.reserve(static_cast<size_t>(count) * 4);
    for (Piece* p = pieces; p; p = p->next) {
        Entry e{p,
                {p->edge_code(SIDE_TOP), p->edge_code(SIDE_RIGHT), p->edge_code(SIDE_BOTTOM), p->edge_code(SIDE_LEFT)}};
        entries_.push_back(e);
        fits_.push_back(Fit{p, {}});
        for (int side = 0; side < 4; ++side) {
            const int code = e.sides[side];
            // Without a branch per code: there are only a few, and any of them may come next.
            uint32_t hits = 0;
            // hits has 32 bits, so only the first 32 codes are compared this way; later ones are
            // left to std::find.
            const size_t known = codes_.size() < 32 ? codes_.size() : 32;
            for (size_t c = 0; c < known; ++c) hits |= static_cast<uint32_t>(codes_[c] == code) << c;
            size_t c = hits ? static_cast<size_t>(__builtin_ctz(hits)) : known;
            if (!hits) {
                c = static_cast<size_t>(std::find(codes_.begin(), codes_.end(), code) - codes_.begin());
                if (c == codes_.size()) codes_.push_back(code);
            }
            // The cap at 255 cannot harm the bit sets, which are built only when there are at most
            // TABLE_CODES_MAX codes. The Fit beside it keeps the full number.
            numbers.push_back(static_cast<uint8_t>(c < 255 ? c : 255));
            fits_.back().numbers[side] = static_cast<int32_t>(c) + 2;
        }
    }
    cached_head_ = pieces;
    table_.clear();
    for (std::vector<uint64_t>& sets : side_sets_) sets.clear();
    // Match lists store list positions as uint16_t, so the table can serve at most 65536 entries.
    // Beyond either limit table_ stays empty, which sends lookups to the hash map.
    if (codes_.size() <= static_cast<size_t>(TABLE_CODES_MAX) && entries_.size() <= size_t{UINT16_MAX} + 1) {
        // Lanes past the codes hold a value no request carries (codes are never negative).
        for (size_t c = 0; c < code_lanes_.size(); ++c) code_lanes_[c] = c < codes_.size() ? codes_[c] : INT32_MIN;
        // Two more than the codes, for "any" and "absent". With 15 codes that makes 17 to the
        // fourth power, or 83521 slots.
        size_t base = codes_.size() + 2;
        table_.assign(base * base * base * base, -1);
        const size_t words = (entries_.size() + 63) / 64;
        for (int side = 0; side < 4; ++side) {
            std::vector<uint64_t>& sets = side_sets_[side];
            sets.assign(base * words, 0);
            for (size_t w = 0; w < words; ++w) {
                const size_t end = std::min(entries_.size(), w * 64 + 64);
                // shown[1] is never set, so a request with an absent code intersects to nothing.
                uint64_t shown[TABLE_CODES_MAX + 2] = {};
                for (size_t i = w * 64; i < end; ++i)
                    shown[numbers[i * 4 + static_cast<size_t>(side)] + size_t{2}] |= uint64_t{1} << (i % 64);
                // A shift by 64 is undefined, so a full word is handled apart. With 100 entries
                // the second word gets only its low 36 bits, keeping positions past the end out of
                // the results.
                shown[0] = end - w * 64 == 64 ? ~uint64_t{0} : (uint64_t{1} << (end - w * 64)) - 1;  // any code
                for (size_t n = 0; n < base; ++n) sets[n * words + w] = shown[n];
            }
        }
    }
}

int PieceDict::code_number(int code) const {
    index_if_stale();
    if (code == EDGE_ANY) return 0;
    if (table_.empty()) return number_in(codes_, code);
    // The codes are distinct: at most one hit, found by comparing all of them at once.
    const int32_t* lanes = code_lanes_.data();
    const Ints4 w = {code, code, code, code};
    const uint32_t hits = lane_bits(narrow(load_ints4(lanes) == w, load_ints4(lanes + 4) == w,
                                           load_ints4(lanes + 8) == w, load_ints4(lanes + 12) == w));
    // The lowest set bit is the code's lane, which is also its place in codes_: a hit in lane 4
    // gives number 6.
    return hits ? __builtin_ctz(hits) + 2 : 1;
}

// Needs a built table and numbers from 0 to base - 1, which are read as digits in that base. With
// three codes base is 5, and {2, 0, 4, 1} gives ((2 * 5 + 0) * 5 + 4) * 5 + 1 = 271.
PieceDict::Matches PieceDict::matching_numbers(const int (&numbers)[4]) const {
    const int base = static_cast<int>(codes_.size()) + 2;
    const int key = ((numbers[0] * base + numbers[1]) * base + numbers[2]) * base + numbers[3];
    int32_t& slot = table_[static_cast<size_t>(key)];
    if (slot >= 0) {
        const std::vector<uint16_t>& found = match_lists_[static_cast<size_t>(slot)];
        return Matches{fits_.data(), found.data(), static_cast<int>(found.size())};
    }
    slot = static_cast<int32_t>(match_lists_.size());
    // Growth may move the inner vectors but not their buffers, so index pointers in Matches
    // returned earlier stay valid.
    match_lists_.emplace_back();
    std::vector<uint16_t>& built = match_lists_.back();
    const size_t words = (entries_.size() + 63) / 64;
    const uint64_t* sets[4];
    for (int side = 0; side < 4; ++side)
        sets[side] = side_sets_[side].data() + static_cast<size_t>(numbers[side]) * words;
    size_t total = 0;
    for (size_t w = 0; w < words; ++w)
        total += static_cast<size_t>(__builtin_popcountll(sets[0][w] & sets[1][w] & sets[2][w] & sets[3][w]));
    built.reserve(total);
    for (size_t w = 0; w < words; ++w) {
        // Each round takes the lowest set bit and clears it, so positions come out in list order.
        // Bits 2 and 4 of word 1 become 66 and 68.
        for (uint64_t fits = sets[0][w] & sets[1][w] & sets[2][w] & sets[3][w]; fits; fits &= fits - 1)
            built.push_back(static_cast<uint16_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(fits))));
    }
    return Matches{fits_.data(), built.data(), static_cast<int>(built.size())};
}

PieceDict::Matches PieceDict::matching(int top, int right, int bottom, int left) const {
    index_if_stale();
    if (!table_.empty()) {
        const int numbers[4] = {code_number(top), code_number(right), code_number(bottom), code_number(left)};
        return matching_numbers(numbers);
    }
    Request request{{top, right, bottom, left}};
    auto found = match_cache_.find(request);
    if (found != match_cache_.end())
        return Matches{found->second.data(), nullptr, static_cast<int>(found->second.size())};
    // An empty result is stored too, so a request without matches is scanned only once. Map
    // elements stay put when the map grows, which keeps returned pointers valid.
    std::vector<Fit>& list = match_cache_[request];
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (side_fits(top, e.sides[0]) && side_fits(right, e.sides[1]) && side_fits(bottom, e.sides[2]) &&
            side_fits(left, e.sides[3]))
            list.push_back(fits_[i]);
    }
    return Matches{list.data(), nullptr, static_cast<int>(list.size())};
}

Piece* PieceDict::choose(int top, int right, int bottom, int left) const {
    // Reservoir sampling over the matches in list order: the k-th match
    // replaces the candidate when rand_int (k) is 0.
    Matches matches = matching(top, right, bottom, left);
    int chosen = rand_reservoir(matches.count);
    return chosen < 0 ? nullptr : matches.at(chosen).piece;
}

// Takes numbers from code_number, not edge codes. The result points into the dictionary's own
// tables and is valid only until the index is cleared or rebuilt, as when pieces are added.
const PieceDict::Fit* PieceDict::choose_fit(int top, int right, int bottom, int left) const {
    index_if_stale();
    Matches matches{nullptr, nullptr, 0};
    if (!table_.empty()) {
        const int numbers[4] = {top, right, bottom, left};
        matches = matching_numbers(numbers);
    } else {
        // Without the table, matching compares real codes, so each number is turned back into one.
        auto code_of_number = [this](int number) {
            return number == 0 ? EDGE_ANY : number == 1 ? NO_CODE : codes_[static_cast<size_t>(number - 2)];
        };
        matches = matching(code_of_number(top), code_of_number(right), code_of_number(bottom), code_of_number(left));
    }
    int chosen = rand_reservoir(matches.count);
    return chosen < 0 ? nullptr : &matches.at(chosen);
}

void PieceDict::prefetch_tables() const {
    // Indexing comes first because it may replace the very tables to be fetched. Only match lists
    // already built by earlier requests can be brought in.
    index_if_stale();
    prefetch_bytes(table_.data(), table_.size() * sizeof table_[0]);
    prefetch_bytes(match_lists_.data(), match_lists_.size() * sizeof(std::vector<uint16_t>));
    for (const std::vector<uint16_t>& list : match_lists_) prefetch_bytes(list.data(), list.size() * sizeof list[0]);
    prefetch_bytes(fits_.data(), fits_.size() * sizeof fits_[0]);
}

// Counts orientations, so each drawing read adds eight.
int PieceDict::piece_count() const {
    int n = 0;
    for (const Piece* p = pieces; p; p = p->next) ++n;
    return n;
}
