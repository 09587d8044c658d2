#pragma once
#include <cstdio>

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
};
