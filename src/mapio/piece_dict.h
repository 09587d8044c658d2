#pragma once
#include <cstdint>
#include <cstdio>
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

    void load();  // "../rooms/piecelist.dict"
    void load_file(const char* path);
    void load_stream(std::FILE* stream);
    Piece* choose(int top, int right, int bottom, int left) const;
    int piece_count() const;

    Piece* pieces = nullptr;
    Legend legend;

private:
    void add_piece(const char* cells);  // all eight orientations
    void delete_pieces();
    const std::vector<Piece*>& matching(int top, int right, int bottom, int left) const;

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
    // The entries that fit each request met so far, in list order. A growing
    // map asks the same few requests thousands of times. Valid while `pieces`
    // is the list the cache was built from and its pieces are not edited.
    mutable std::unordered_map<Request, std::vector<Piece*>, RequestHash> match_cache_;
    mutable const Piece* cached_head_ = nullptr;
    // Every entry with its four edge codes, in list order, for building the cache.
    struct Entry {
        Piece* piece;
        int sides[4];
    };
    mutable std::vector<Entry> entries_;
};
