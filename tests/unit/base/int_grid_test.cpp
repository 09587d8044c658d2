/*
 * Checks a grid of 32-bit integers whose copies share one reference-counted buffer until one is
 * written. The sharing tests write through one handle, then look at ref_count, data and the cells
 * of the others. Reading with get leaves the sharing alone, while at, fill, writable and read give
 * the handle its own buffer first. A round trip through a temporary file covers the stored form.
 */
#include "base/int_grid.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Cells get distinct values at the small sizes used here, so a misplaced one shows: (2, 1) holds
// 194 and (0, 0) holds -7.
IntGrid numbered_grid(int width, int height) {
    IntGrid grid(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) grid.at(x, y) = x * 100 + y - 7;
    return grid;
}

TEST(IntGrid, DefaultGridIsEmpty) {
    IntGrid grid;
    EXPECT_TRUE(grid.empty());
    EXPECT_EQ(0, grid.width());
    EXPECT_EQ(0, grid.height());
    EXPECT_EQ(0, grid.ref_count());
    EXPECT_EQ(nullptr, grid.data());
}

TEST(IntGrid, SizedGridStartsAtZeroAndFills) {
    IntGrid grid(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(0, grid.get(x, y));
    grid.fill(-1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(-1, grid.get(x, y));
    grid.fill(0);
    EXPECT_EQ(0, grid.get(4, 2));
}

TEST(IntGrid, CellsAreRowMajor) {
    IntGrid grid(4, 3);
    grid.at(1, 2) = 9;
    // Row 2 starts at index 8 in a grid four wide, so x = 1 is index 9.
    EXPECT_EQ(9, grid.data()[1 + 2 * 4]);
}

TEST(IntGrid, CopiesShareUntilWritten) {
    IntGrid source = numbered_grid(3, 2);
    IntGrid copy(source);
    EXPECT_EQ(2, source.ref_count());
    EXPECT_EQ(source.data(), copy.data());

    // at returns a writable reference, so the call itself must detach copy before the value is
    // stored.
    copy.at(2, 1) = 55;
    EXPECT_EQ(1, source.ref_count());
    EXPECT_EQ(1, copy.ref_count());
    EXPECT_EQ(2 * 100 + 1 - 7, source.get(2, 1));
    EXPECT_EQ(55, copy.get(2, 1));
    EXPECT_EQ(source.get(0, 0), copy.get(0, 0));

    // With a single owner, a further write must reuse the buffer.
    const int32_t* private_cells = copy.data();
    copy.at(0, 0) = 1;
    EXPECT_EQ(private_cells, copy.data());
}

TEST(IntGrid, ReadingNeverCopies) {
    IntGrid source = numbered_grid(3, 3);
    IntGrid copy = source;
    int sum = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) sum += copy.get(x, y);
    EXPECT_NE(0, sum);
    EXPECT_EQ(source.data(), copy.data());
    EXPECT_EQ(2, copy.ref_count());
}

TEST(IntGrid, FillAndWritableDetachAShared) {
    IntGrid source = numbered_grid(2, 2);
    IntGrid filled = source;
    filled.fill(4);
    EXPECT_EQ(4, filled.get(1, 1));
    EXPECT_EQ(100 + 1 - 7, source.get(1, 1));

    IntGrid raw = source;
    raw.writable()[0] = 8;
    EXPECT_EQ(8, raw.get(0, 0));
    EXPECT_EQ(-7, source.get(0, 0));
}

TEST(IntGrid, AssignmentReleasesTheOldBuffer) {
    IntGrid a = numbered_grid(2, 2);
    IntGrid b = a;
    IntGrid c(7, 1);
    EXPECT_EQ(2, a.ref_count());
    // b leaves the buffer it shared with a and joins c's, taking its size along.
    b = c;
    EXPECT_EQ(1, a.ref_count());
    EXPECT_EQ(2, c.ref_count());
    EXPECT_EQ(7, b.width());
    EXPECT_EQ(1, b.height());

    IntGrid& same = c;
    // Self-assignment must not release the buffer before taking it again. The count of 2 is b and
    // c.
    c = same;
    EXPECT_EQ(2, c.ref_count());
    EXPECT_EQ(7, c.width());
}

TEST(IntGrid, WriteThenReadRoundTripsRawLittleEndian) {
    IntGrid source = numbered_grid(4, 3);
    source.at(3, 2) = -2;
    // Four different bytes make the stored byte order visible.
    source.at(0, 1) = 0x01020304;
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(nullptr, stream);
    ASSERT_TRUE(source.write(stream));
    // Twelve cells of four bytes and no header, so a reader has to know the size beforehand.
    EXPECT_EQ(4L * 3 * 4, std::ftell(stream));

    std::rewind(stream);
    unsigned char head[4 * 5];
    ASSERT_EQ(sizeof(head), std::fread(head, 1, sizeof(head), stream));
    // Cell (0, 1) is the fifth value of the row-major stream.
    EXPECT_EQ(0x04, head[16]);
    EXPECT_EQ(0x03, head[17]);
    EXPECT_EQ(0x02, head[18]);
    EXPECT_EQ(0x01, head[19]);

    std::rewind(stream);
    IntGrid loaded(4, 3);
    // Shares the zeroed buffer, to show that read detaches before it stores cells.
    IntGrid sharer = loaded;
    ASSERT_TRUE(loaded.read(stream));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(source.get(x, y), loaded.get(x, y));
    EXPECT_EQ(0, sharer.get(3, 2));

    // This grid needs 60 bytes and the file holds 48, so the read runs short and must report it.
    IntGrid too_big(5, 3);
    std::rewind(stream);
    EXPECT_FALSE(too_big.read(stream));
    std::fclose(stream);
}

}  // namespace
