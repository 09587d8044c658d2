/*
 * Feeds small text dictionaries to PieceDict and checks the entries, legend and choices that come
 * out. Each five-by-five drawing becomes eight linked entries, one per orientation, and those
 * entries are matched by the codes of their edges, drawn at random among the matches, or stamped
 * onto a level through the legend. The random generator is shared state, so tests that count draws
 * reseed it and compare the next raw value. Several tests reach the piece as drawn by its position
 * in the list, so they depend on the order in which entries are linked.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/random.h"
#include "mapgen_helpers.h"
#include "test_support.h"

namespace {

// Twenty-five different letters, so every orientation is told apart.
const char* const LETTERS_PIECE =
    "+-----+\n"
    "|abcde|\n"
    "|fghij|\n"
    "|klmno|\n"
    "|pqrst|\n"
    "|uvwxy|\n"
    "+-----+\n";

std::string cells_of(const Piece* piece) {
    // The length is given explicitly, so the copy is 25 characters whatever the cells hold and
    // needs no terminator.
    return std::string(piece->cells, PIECE_SIZE * PIECE_SIZE);
}

std::vector<std::string> list_cells(const PieceDict& dict) {
    std::vector<std::string> out;
    // Follows the links from the head, so index 0 is orientation 7 of the piece read last.
    for (const Piece* p = dict.pieces; p; p = p->next) out.push_back(cells_of(p));
    return out;
}

int code(const char* three) {
    // Packs the first character highest: "bcd" gives 0x626364. The casts to unsigned char keep a
    // byte above 127 from sign-extending over the other two.
    return (static_cast<unsigned char>(three[0]) << 16) | (static_cast<unsigned char>(three[1]) << 8) |
           static_cast<unsigned char>(three[2]);
}

}  // namespace

// From the head: orientation 7 down to 0; 3 is the piece as drawn.
TEST(PieceDictTest, OnePieceGivesItsEightOrientationsInOrder) {
    PieceDict dict;
    load_dict_text(dict, LETTERS_PIECE);
    EXPECT_EQ(list_cells(dict), std::vector<std::string>({
                                    "afkpubglqvchmrwdinsxejoty",  // 7: rows and columns swapped
                                    "upkfavqlgbwrmhcxsnidytoje",  // 6
                                    "ejotydinsxchmrwbglqvafkpu",  // 5
                                    "ytojexsnidwrmhcvqlgbupkfa",  // 4
                                    "abcdefghijklmnopqrstuvwxy",  // 3: as drawn
                                    "uvwxypqrstklmnofghijabcde",  // 2: rows mirrored
                                    "edcbajihgfonmlktsrqpyxwvu",  // 1: columns mirrored
                                    "yxwvutsrqponmlkjihgfedcba",  // 0: both
                                }));
    EXPECT_EQ(dict.piece_count(), 8);
}

TEST(PieceDictTest, EdgeCodesReadTheThreeMiddleCellsOfEachSide) {
    PieceDict dict;
    load_dict_text(dict, LETTERS_PIECE);
    // Four steps from the head pass orientations 7, 6, 5 and 4 and land on 3, the piece as drawn.
    const Piece* drawn = dict.pieces->next->next->next->next;
    ASSERT_EQ(cells_of(drawn)[0], 'a');
    // Codes read left to right along the top and bottom and downwards along both sides, so the
    // left side is "fkp" and not "pkf". Corner cells belong to no code.
    EXPECT_EQ(drawn->edge_code(SIDE_TOP), code("bcd"));
    EXPECT_EQ(drawn->edge_code(SIDE_RIGHT), code("jot"));
    EXPECT_EQ(drawn->edge_code(SIDE_BOTTOM), code("vwx"));
    EXPECT_EQ(drawn->edge_code(SIDE_LEFT), code("fkp"));
    EXPECT_TRUE(drawn->matches(code("bcd"), EDGE_ANY, code("vwx"), EDGE_ANY));
    // The arguments go top, right, bottom, left. "fkp" is the left code, so asking for it on the
    // right fails although the top fits.
    EXPECT_FALSE(drawn->matches(code("bcd"), code("fkp"), EDGE_ANY, EDGE_ANY));
}

TEST(PieceDictTest, MountainLeftEdgeMatchesOnlyWhereTheOrientationKeepsItLeft) {
    PieceDict dict;
    // Only the left side has three mountain cells in the middle; the side opposite reads "...",
    // which lets the test tell a mirrored piece from an unmirrored one.
    load_dict_text(dict, "+-----+\n|     |\n|^  ..|\n|^   .|\n|^   .|\n|     |\n+-----+\n");
    std::vector<int> matching;
    int orientation = 7;
    for (const Piece* p = dict.pieces; p; p = p->next, --orientation)
        if (p->matches(EDGE_ANY, EDGE_ANY, EDGE_ANY, EDGE_MOUNTAIN)) matching.push_back(orientation);
    EXPECT_EQ(matching, std::vector<int>({3, 2}));
    // Orientations 7 and 6 turn that edge to the top.
    EXPECT_TRUE(dict.pieces->matches(EDGE_MOUNTAIN, EDGE_ANY, EDGE_ANY, EDGE_ANY));
    // Two entries fit, so either may come back; the check is on the edge and not on which entry it
    // is.
    const Piece* chosen = dict.choose(EDGE_ANY, EDGE_ANY, EDGE_ANY, EDGE_MOUNTAIN);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->edge_code(SIDE_LEFT), EDGE_MOUNTAIN);
    // No orientation has mountain on two opposite sides, and a request nothing fits gives null.
    EXPECT_EQ(dict.choose(EDGE_ANY, EDGE_MOUNTAIN, EDGE_ANY, EDGE_MOUNTAIN), nullptr);
}

TEST(PieceDictTest, ReadsOnlyTheFirstFiveBarRowsAndBlanksWhatIsMissing) {
    PieceDict dict;
    load_dict_text(dict,
                   "# a comment line\n"
                   "+-----+\n"
                   "|abcde|\n"
                   "a note between rows\n"
                   "|fghij\r\n"
                   "|klm\n"
                   "|pqrst|\n"
                   "|uvwxy|\n"
                   "|zzzzz|\n"
                   "+-----+\n"
                   "+-----+\n"
                   "|12345|\n"
                   "|6\n");
    // Two pieces give sixteen entries, so the pair of adjoining border lines adds no blank piece
    // between them. The later piece is linked in front: its drawn form is at 4 and the earlier
    // one's at 12.
    std::vector<std::string> cells = list_cells(dict);
    ASSERT_EQ(cells.size(), 16u);
    EXPECT_EQ(cells[4], "123456                   ");  // a piece cut short by the end of the file
    EXPECT_EQ(cells[12], "abcdefghijklm  pqrstuvwxy");
}

TEST(PieceDictTest, PlusLegendLineDefinesTheSymbolAndStartsAPiece) {
    PieceDict dict;
    // No border line comes before the first row here, so the "+:" line has to serve as both a
    // legend entry and the start of the piece. The closing border, with no rows after it, adds no
    // further piece.
    load_dict_text(dict, ".: path\n+: grass\n|+++++|\n|+...+|\n|+.+.+|\n|+...+|\n|+++++|\n+-----+\nx: field\n");
    ASSERT_EQ(dict.legend.size(), 3);
    EXPECT_EQ(dict.legend.ref(1).symbol, '+');
    EXPECT_STREQ(dict.legend.ref(1).description.text(), "grass");
    EXPECT_STREQ(dict.legend.ref(2).description.text(), "field");
    ASSERT_EQ(dict.piece_count(), 8);
    // Symmetric every way: the eight orientations are identical.
    for (const Piece* p = dict.pieces; p; p = p->next) EXPECT_EQ(cells_of(p), "++++++...++.+.++...++++++");
}

TEST(PieceDictTest, LineLongerThanTheLimitEndsTheReading) {
    PieceDict dict;
    // Three characters of prefix plus the filler make exactly PIECE_LINE_MAX, and the CR LF after
    // it does not count towards the limit. The "y" line is one character longer, and the valid "z"
    // line behind it is not read either.
    std::string ok_line = "x: " + std::string(PIECE_LINE_MAX - 3, 'a');
    load_dict_text(dict, ok_line + "\r\n" + "y: " + std::string(PIECE_LINE_MAX - 2, 'a') + "\nz: grass\n");
    ASSERT_EQ(dict.legend.size(), 1);
    EXPECT_EQ(dict.legend.ref(0).symbol, 'x');
}

TEST(PieceDictTest, MissingFileGivesAnEmptyDictionary) {
    PieceDict dict;
    dict.load_file("/nonexistent/piecelist.dict");
    EXPECT_EQ(dict.pieces, nullptr);
    EXPECT_EQ(dict.legend.size(), 0);
    EXPECT_EQ(dict.choose(EDGE_ANY, EDGE_ANY, EDGE_ANY, EDGE_ANY), nullptr);
}

// One draw per matching entry after the first (rand_int (1) draws nothing),
// and every match equally likely.
TEST(PieceDictTest, ChooseDrawsOncePerFurtherMatchAndIsUniform) {
    PieceDict dict;
    load_dict_text(dict, LETTERS_PIECE);
    rand_seed(99);
    dict.choose(EDGE_ANY, EDGE_ANY, EDGE_ANY, EDGE_ANY);
    uint32_t after_all = rand_next();
    rand_seed(99);
    // Eight matches cost seven draws, for rand_int(2) to rand_int(8), so the value after them is
    // the eighth from the seed.
    for (int i = 0; i < 7; ++i) rand_next();
    EXPECT_EQ(rand_next(), after_all);

    rand_seed(99);
    // "bcd" is the top of the drawn orientation alone, so this is a single match and draws
    // nothing; the "zzz" request has no match and draws nothing either.
    EXPECT_NE(dict.choose(code("bcd"), EDGE_ANY, EDGE_ANY, EDGE_ANY), nullptr);
    EXPECT_EQ(dict.choose(code("zzz"), EDGE_ANY, EDGE_ANY, EDGE_ANY), nullptr);
    uint32_t after_one_and_none = rand_next();
    rand_seed(99);
    EXPECT_EQ(rand_next(), after_one_and_none);

    std::map<const Piece*, int> picks;
    rand_seed(7);
    for (int i = 0; i < 8000; ++i) ++picks[dict.choose(EDGE_ANY, EDGE_ANY, EDGE_ANY, EDGE_ANY)];
    ASSERT_EQ(picks.size(), 8u);
    for (const auto& entry : picks) {
        // The expected count is 8000 / 8 = 1000 with a standard deviation near 30, so the bounds
        // lie about five deviations out. The fixed seed makes the outcome repeatable.
        EXPECT_GT(entry.second, 850);
        EXPECT_LT(entry.second, 1150);
    }
}

// Pieces of random letters from an alphabet of `letters`: a few make few edge
// codes, many make more than the dictionary numbers in its table.
std::string random_pieces_text(std::mt19937& gen, int pieces, int letters) {
    std::string text;
    for (int p = 0; p < pieces; ++p) {
        // One border line both closes the previous piece and opens the next; the last piece gets
        // its closing line at the return.
        text += "+-----+\n";
        for (int r = 0; r < PIECE_SIZE; ++r) {
            text += '|';
            for (int c = 0; c < PIECE_SIZE; ++c)
                text += static_cast<char>('a' + gen() % static_cast<unsigned>(letters));
            text += "|\n";
        }
    }
    return text + "+-----+\n";
}

// Every request, by codes and by code numbers, takes the same entry with the
// same draws as the reservoir over the list with Piece::matches; a fit carries
// the numbers of its piece's own codes.
TEST(PieceDictTest, ChoicesByNumberDrawAsTheReservoirOverTheList) {
    for (int letters : {2, 3, 6}) {
        // A generator of its own builds the pieces and requests, so making them does not disturb
        // the sequence that rand_seed restarts.
        std::mt19937 gen(static_cast<uint32_t>(letters));
        PieceDict dict;
        load_dict_text(dict, random_pieces_text(gen, 40, letters));
        std::vector<const Piece*> entries;
        for (const Piece* p = dict.pieces; p; p = p->next) entries.push_back(p);
        // Mixes wildcards, a code no piece can have (the letters stop at 'f') and codes taken from
        // real entries, so requests range from many matches to none.
        auto some_code = [&]() {
            switch (gen() % 3) {
                case 0:
                    return EDGE_ANY;
                case 1:
                    return code("zzz");
                default:
                    return entries[gen() % entries.size()]->edge_code(static_cast<PieceSide>(gen() % 4));
            }
        };
        for (int k = 0; k < 300; ++k) {
            const int sides[4] = {some_code(), some_code(), some_code(), some_code()};
            rand_seed(static_cast<uint32_t>(k));
            const Piece* kept = nullptr;
            int matched = 0;
            // The nth match replaces the kept one with chance 1/n, which leaves every match
            // equally likely: of three, the last stays with 1/3 and each earlier one with 1/2 or 1
            // times what follows, again 1/3. The && makes an entry that does not match cost no
            // draw.
            for (const Piece* p : entries)
                if (p->matches(sides[0], sides[1], sides[2], sides[3]) && rand_int(++matched) == 0) kept = p;
            const uint32_t after_plain = rand_next();

            rand_seed(static_cast<uint32_t>(k));
            EXPECT_EQ(dict.choose(sides[0], sides[1], sides[2], sides[3]), kept);
            // Equal next values show that choose used as many draws as the plain loop, which
            // comparing the chosen piece alone would not.
            EXPECT_EQ(rand_next(), after_plain);
            rand_seed(static_cast<uint32_t>(k));
            const PieceDict::Fit* fit = dict.choose_fit(dict.code_number(sides[0]), dict.code_number(sides[1]),
                                                        dict.code_number(sides[2]), dict.code_number(sides[3]));
            ASSERT_EQ(fit ? fit->piece : nullptr, kept) << letters << " letters, request " << k;
            EXPECT_EQ(rand_next(), after_plain);
            // A null fit has no numbers to compare. Past this point kept is the fit's own piece,
            // because the assertion above ends the test on a difference.
            if (!fit) continue;
            for (int side = 0; side < 4; ++side)
                EXPECT_EQ(fit->numbers[side], dict.code_number(kept->edge_code(static_cast<PieceSide>(side))));
        }
    }
}

TEST(PieceDictTest, StampExpandsEveryCellThroughTheLegend) {
    FatherReset reset;
    PieceDict dict;
    load_dict_text(dict,
                   "g: grass\nw: water\n1: (g), Primus\n+-----+\n|wgggg|\n|g1ggg|\n|ggggg|\n|ggggg|\n|ggggg|\n+\n");
    LevelPtr level(make_level({std::string(7, '^')}, {"^: icy mountain"}));
    // The level starts one row high, so it must grow before the stamp, which reaches down to row
    // 5.
    level->resize(7, 7);
    const Piece* drawn = dict.pieces->next->next->next->next;
    // With its corner at (2, 1) the piece covers columns 2 to 6 and rows 1 to 5. The checks take
    // two opposite corners inside, then one tile just left of it and one just below, which must
    // stay edge.
    drawn->stamp(*level, dict.legend, 2, 1);
    EXPECT_EQ(level->terrain_at(2, 1), TERRAIN_WATER);
    EXPECT_EQ(level->terrain_at(6, 5), TERRAIN_GRASS);
    EXPECT_EQ(level->terrain_at(1, 1), TERRAIN_EDGE);
    EXPECT_EQ(level->terrain_at(2, 6), TERRAIN_EDGE);
    // The '1' is in column 1, row 1 of the piece, which lands on (2 + 1, 1 + 1) = (3, 2).
    Creature* primus = level->creature_at(3, 2);
    ASSERT_NE(primus, nullptr);
    EXPECT_EQ(primus->type, CREATURE_PRIMUS);
}
