#include <gtest/gtest.h>

#include <memory>

#include "contracts/OrderedMap.hpp"

namespace Valdrome {
namespace {

std::vector<std::string> Keys(const OrderedMap<int>& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) keys.push_back(key);
    return keys;
}

TEST(OrderedMap, KeepsInsertionOrderFirstPositionLastValue) {
    OrderedMap<int> map;
    EXPECT_EQ(map.Find("a"), nullptr);
    map.Set("b", 1);
    map.Set("a", 2);
    map.Set("B", 3);
    map.Set("", 4);
    map.Set("b", 5);
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"b", "a", "B", ""}));
    EXPECT_EQ(*map.Find("b"), 5);
    EXPECT_EQ(*map.Find("B"), 3);
    EXPECT_EQ(*map.Find(""), 4);
    EXPECT_EQ(map.Find("c"), nullptr);
    // TryAdd leaves a present value alone.
    EXPECT_EQ(map.TryAdd("a", 9), 2);
    EXPECT_EQ(map.TryAdd("c", 9), 9);
    EXPECT_EQ(map.Size(), 5u);
}

TEST(OrderedMap, EveryKeyStaysFoundAsTheTableGrows) {
    OrderedMap<int> grown, reserved;
    reserved.Reserve(20'000);
    for (int i = 0; i < 20'000; ++i) {
        grown.Set("key " + std::to_string(i), i);
        reserved.Set("key " + std::to_string(i), i);
    }
    ASSERT_EQ(grown.Size(), 20'000u);
    for (int i = 0; i < 20'000; ++i) {
        ASSERT_NE(grown.Find("key " + std::to_string(i)), nullptr) << i;
        ASSERT_EQ(*grown.Find("key " + std::to_string(i)), i);
        ASSERT_EQ(*reserved.Find("key " + std::to_string(i)), i);
        ASSERT_EQ(grown.Entries()[i].first, "key " + std::to_string(i));
    }
    EXPECT_EQ(grown.Find("key 20000"), nullptr);
}

TEST(OrderedMap, CopiesAreIndependentAndMoveOnlyValuesWork) {
    OrderedMap<int> original;
    original.Set("a", 1);
    OrderedMap<int> copy = original;
    copy.Set("a", 2);
    copy.Set("b", 3);
    EXPECT_EQ(*original.Find("a"), 1);
    EXPECT_EQ(original.Find("b"), nullptr);
    EXPECT_EQ(*copy.Find("a"), 2);

    OrderedMap<std::unique_ptr<int>> owners;
    owners.Set("x", std::make_unique<int>(7));
    OrderedMap<std::unique_ptr<int>> moved = std::move(owners);
    EXPECT_EQ(**moved.Find("x"), 7);
}

}  // namespace
}  // namespace Valdrome
