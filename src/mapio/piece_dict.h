#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

#include "mapio/legend.h"

class Level;

constexpr int PIECE_SIZE = 5;
constexpr int PIECE_LINE_MAX = 99;
constexpr int EDGE_ANY = -1;
constexpr int EDGE_MOUNTAIN = 0x5E5E5E;

enum PieceSide { SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM, SIDE_LEFT };

struct Piece {
    char cells[PIECE_SIZE * PIECE_SIZE];
    Piece* next = nullptr;

    int edge_code(PieceSide side) const;
    bool matches(int top, int right, int bottom, int left) const;
    void stamp(Level& level, const Legend& legend, int x0, int y0) const;
};

class PieceDict {
public:
    PieceDict() = default;
    ~PieceDict();
    PieceDict(const PieceDict&) = delete;
    PieceDict& operator=(const PieceDict&) = delete;

    void load_file(const char* path);
    void load_stream(std::FILE* stream);
    Piece* choose(int top, int right, int bottom, int left) const;
    int piece_count() const;

    // The same choice for a caller that asks thousands: each edge code as a
    // small number (0 for EDGE_ANY, 1 for a code no entry shows, then one per
    // code an entry shows), and the entry chosen with the numbers of its own
    // codes beside it (null for none).
    struct Fit {
        Piece* piece;
        int32_t numbers[4];  // top, right, bottom, left
    };
    int code_number(int code) const;
    const Fit* choose_fit(int top, int right, int bottom, int left) const;
    // Asks for the tables the choices read to be brought into the cache: a
    // build meets them cold, after the last build's searches pushed them out,
    // and each choice would otherwise wait for its own misses one after another.
    void prefetch_tables() const;

    Piece* pieces = nullptr;
    Legend legend;

private:
    void add_piece(const char* cells);  // all eight orientations
    Piece* new_piece();
    void delete_pieces();
    void index_entries() const;
    void index_if_stale() const {
        if (cached_head_ != pieces || (pieces && entries_.empty())) index_entries();
    }
    // The entries that fit a request, in list order: `count` of them, each
    // fits[indices[i]], or fits[i] without indices.
    struct Matches {
        const Fit* fits;
        const uint16_t* indices;
        int count;
        const Fit& at(int i) const { return fits[indices ? indices[i] : i]; }
    };
    Matches matching(int top, int right, int bottom, int left) const;
    Matches matching_numbers(const int (&numbers)[4]) const;

    struct Request {
        int sides[4];
        bool operator==(const Request& o) const {
            return sides[0] == o.sides[0] && sides[1] == o.sides[1] && sides[2] == o.sides[2] && sides[3] == o.sides[3];
        }
    };
    struct RequestHash {
        size_t operator()(const Request& r) const {
            uint64_t h = 1469598103934665603ull;
            for (int s : r.sides) h = (h ^ static_cast<uint32_t>(s)) * 1099511628211ull;
            return static_cast<size_t>(h);
        }
    };
    // Every entry with its four edge codes, in list order. Valid while `pieces`
    // is the list it was built from and its pieces are not edited.
    struct Entry {
        Piece* piece;
        int sides[4];
    };
    static constexpr int PIECE_BLOCK_SIZE = 512;
    std::vector<std::unique_ptr<Piece[]>> piece_blocks_;
    int block_used_ = PIECE_BLOCK_SIZE;
    mutable std::vector<Entry> entries_;
    mutable const Piece* cached_head_ = nullptr;
    // A growing map asks the same few requests thousands of times. A dictionary
    // uses only a handful of distinct edge codes, so a request is four small
    // code numbers (one more for "any") and its matches are found in a flat
    // table; with too many codes for that, in a hash map.
    static constexpr int TABLE_CODES_MAX = 15;
    mutable std::vector<int> codes_;                                 // the distinct edge codes, in order of first use
    mutable std::array<int32_t, TABLE_CODES_MAX + 1> code_lanes_{};  // codes_ padded for the table lookups
    mutable std::vector<int32_t> table_;  // per request: index into match_lists_, -1 not yet built
    // The table's lists of matches as places in the list: small, so that the
    // one a choice reads is at hand more often.
    mutable std::vector<std::vector<uint16_t>> match_lists_;
    // Per side and code number, one bit per entry in list order: the entries showing it.
    mutable std::vector<uint64_t> side_sets_[4];
    mutable std::unordered_map<Request, std::vector<Fit>, RequestHash> match_cache_;
    mutable std::vector<Fit> fits_;  // one per entry, in list order
};

// The dictionary PIECE_DICT_FILE_NAME holds as the file reads now; empty
// when it cannot be opened. The parsed dictionary, with the match tables its
// builds have made, is kept while the file reads the same, so that a map and
// its retries parse it once; a caller's copy stays whole when the file changes.
std::shared_ptr<const PieceDict> current_piece_dict();
