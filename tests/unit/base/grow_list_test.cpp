/*
 * Checks a growable list that also serves as a queue, from its growth steps to the ownership of
 * its elements. Live elements begin at start, and take_front moves start forward instead of
 * shifting them, so the tests watch start, size and capacity together. Reference-counted grids and
 * texts show whether abandoned slots let go of what they held.
 */
#include "base/grow_list.h"

#include <gtest/gtest.h>

#include "base/int_grid.h"
#include "base/text_buffer.h"

namespace {

TEST(GrowList, EmptyListHoldsNothing) {
    GrowList<int> list;
    EXPECT_EQ(0, list.size());
    EXPECT_EQ(0, list.capacity());
    EXPECT_EQ(0, list.start());
}

TEST(GrowList, CapacityDoublesPlusTen) {
    GrowList<int> list;
    struct Step {
        int appends;
        int capacity;
    };
    // A full array grows to twice its capacity plus ten: 0, 10, 30, 70, 150. The 11th and 31st
    // appends are the first that no longer fit.
    const Step steps[] = {{1, 10}, {10, 10}, {11, 30}, {30, 30}, {31, 70}, {71, 150}};
    int appended = 0;
    for (const Step& step : steps) {
        while (appended < step.appends) list.append(appended++);
        EXPECT_EQ(step.capacity, list.capacity()) << "after " << step.appends << " appends";
    }
    for (int i = 0; i < appended; ++i) ASSERT_EQ(i, list.at(i));
}

TEST(GrowList, QueueWalksForwardAndGrowsWhenItReachesTheEnd) {
    GrowList<int> queue;
    queue.append(0);
    for (int i = 1; i < 10; ++i) {
        queue.append(i);
        EXPECT_EQ(i - 1, queue.take_front());
        EXPECT_EQ(1, queue.size());
        EXPECT_EQ(i, queue.start());
        EXPECT_EQ(10, queue.capacity());
    }
    // start 9, count 1: the back has reached the end of the array.
    queue.append(10);
    // Growth depends on start plus count reaching the capacity, not on count alone, and it moves
    // the live elements back to slot 0.
    EXPECT_EQ(30, queue.capacity());
    EXPECT_EQ(0, queue.start());
    EXPECT_EQ(2, queue.size());
    EXPECT_EQ(9, queue.at(0));
    EXPECT_EQ(10, queue.at(1));
}

TEST(GrowList, ClearKeepsTheArray) {
    GrowList<int> list;
    for (int i = 0; i < 5; ++i) list.append(i);
    list.take_front();
    // start is 1 after the take, so index -1 is slot 0 of the array.
    const int* first_slot = &list.ref(-1);
    list.clear();
    EXPECT_EQ(0, list.size());
    EXPECT_EQ(0, list.start());
    EXPECT_EQ(10, list.capacity());
    list.append(42);
    EXPECT_EQ(first_slot, &list.ref(0));
    EXPECT_EQ(42, list.at(0));
}

TEST(GrowList, SetAndSwap) {
    GrowList<int> list;
    for (int i = 0; i < 4; ++i) list.append(i * 10);
    list.set(1, 11);
    list.swap(0, 3);
    EXPECT_EQ(30, list.at(0));
    EXPECT_EQ(0, list.at(3));
    // Swapping an element with itself, or using an index outside 0 to 3, leaves the list as it
    // was.
    list.swap(2, 2);
    list.swap(-1, 2);
    list.swap(2, 4);
    const int expected[] = {30, 11, 20, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(expected[i], list.at(i));
}

TEST(GrowList, SharedElementsAreReleasedOnGrowthAndDestruction) {
    IntGrid grid(2, 2);
    TextBuffer text("rock");
    {
        GrowList<IntGrid> grids;
        GrowList<TextBuffer> texts;
        // The eleventh append outgrows the array of 10. If the old array kept its references, the
        // counts would exceed 12: the original and eleven in the list.
        for (int i = 0; i < 11; ++i) {
            grids.append(grid);
            texts.append(text);
        }
        EXPECT_EQ(12, grid.ref_count());
        EXPECT_EQ(12, text.refcount());
        IntGrid taken = grids.at(3);
        EXPECT_EQ(13, grid.ref_count());
    }
    EXPECT_EQ(1, grid.ref_count());
    EXPECT_EQ(1, text.refcount());
}

TEST(GrowList, CopiesAreIndependent) {
    PointList points;
    points.append(Point{1, 2});
    points.append(Point{3, 4});
    // Taking one first means the copy is made from a list whose start is past slot 0.
    points.take_front();
    PointList copy(points);
    copy.append(Point{5, 6});
    EXPECT_EQ(1, points.size());
    ASSERT_EQ(2, copy.size());
    EXPECT_EQ(3, copy.at(0).x);
    EXPECT_EQ(6, copy.at(1).y);
    points = copy;
    EXPECT_EQ(2, points.size());
    EXPECT_EQ(5, points.at(1).x);
}

}  // namespace
