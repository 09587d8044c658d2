#include <gtest/gtest.h>

#include "base/grow_list.h"

namespace {

// A list after `appends` appends and `taken` takes from the front.
GrowList<int> list_with(int appends, int taken) {
    GrowList<int> list;
    for (int i = 0; i < appends; ++i) list.append(i);
    for (int i = 0; i < taken; ++i) list.take_front();
    return list;
}

void expect_same(const GrowList<int>& want, const GrowList<int>& got, const char* what) {
    ASSERT_EQ(want.size(), got.size()) << what;
    EXPECT_EQ(want.capacity(), got.capacity()) << what;
    EXPECT_EQ(want.start(), got.start()) << what;
    for (int i = 0; i < want.size(); ++i) ASSERT_EQ(want.at(i), got.at(i)) << what << " at " << i;
}

// Bulk appends and reserving end with the contents, capacity and front of
// appending one element at a time, from any state of the queue.
TEST(GrowListBulk, AppendAllAndReserveGrowAsSingleAppendsWould) {
    const struct {
        int appends, taken, more;
    } cases[] = {{0, 0, 0}, {0, 0, 1},  {0, 0, 10},  {0, 0, 11},  {0, 0, 1000}, {5, 0, 5},
                 {5, 0, 6}, {10, 9, 1}, {10, 9, 30}, {30, 30, 7}, {31, 2, 500}};
    for (const auto& c : cases) {
        std::vector<int> extra;
        for (int i = 0; i < c.more; ++i) extra.push_back(1000 + i);

        GrowList<int> single = list_with(c.appends, c.taken);
        for (int v : extra) single.append(v);

        GrowList<int> bulk = list_with(c.appends, c.taken);
        bulk.append_all(extra.data(), c.more);
        expect_same(single, bulk, "append_all");

        GrowList<int> reserved = list_with(c.appends, c.taken);
        reserved.reserve(reserved.size() + c.more);
        const int capacity = reserved.capacity();
        for (int v : extra) reserved.append(v);
        EXPECT_EQ(capacity, reserved.capacity()) << "reserve left a grow to do";
        expect_same(single, reserved, "reserve");

        // Extending by more, writing, then dropping all but the first half of the new tail.
        GrowList<int> extended = list_with(c.appends, c.taken);
        const int kept_before = extended.size();
        int* to = extended.extend(c.more);
        for (int i = 0; i < c.more; ++i) to[i] = extra[static_cast<size_t>(i)];
        ASSERT_EQ(extended.size(), kept_before + c.more);
        extended.truncate(kept_before + c.more / 2);
        GrowList<int> halves = list_with(c.appends, c.taken);
        halves.reserve(halves.size() + c.more);
        for (int i = 0; i < c.more / 2; ++i) halves.append(extra[static_cast<size_t>(i)]);
        expect_same(halves, extended, "extend and truncate");
    }
}

}  // namespace
