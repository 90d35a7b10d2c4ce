/*
 * Checks the iteration order of a VariantTable, its reuse of freed places and its exact matching
 * of keys. Add derives each path from its key, so a lookup shows which entry was kept, and Order
 * reads the keys in the sequence ForEach visits them.
 */
#include "cache/VariantTable.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace Valdrome::Caches {
namespace {

std::vector<std::string> Order(const VariantTable& table) {
    std::vector<std::string> variants;
    table.ForEach([&](const std::string& variant, const FileVariant&) { variants.push_back(variant); });
    return variants;
}

bool Add(VariantTable& table, const std::string& variant) {
    return table.TryAdd(variant, std::make_unique<FileVariant>(variant + ".zip", nullptr));
}

TEST(VariantTable, NewEntriesTakeTheMostRecentlyFreedPlace) {
    VariantTable table;
    for (const char* v : {"a", "b", "c", "d"}) ASSERT_TRUE(Add(table, v));
    EXPECT_EQ(Order(table), (std::vector<std::string>{"a", "b", "c", "d"}));

    ASSERT_TRUE(table.Remove("b"));
    ASSERT_TRUE(table.Remove("d"));
    // A failed removal must not free the place a second time, or the additions below would land
    // elsewhere.
    EXPECT_FALSE(table.Remove("d"));
    EXPECT_EQ(Order(table), (std::vector<std::string>{"a", "c"}));

    Add(table, "e");  // takes d's place, the one freed last
    EXPECT_EQ(Order(table), (std::vector<std::string>{"a", "c", "e"}));
    Add(table, "f");  // then b's
    Add(table, "g");  // then the end
    // With b's and d's places freed in that order, e takes the fourth, f the second, and g opens a
    // fifth.
    EXPECT_EQ(Order(table), (std::vector<std::string>{"a", "f", "c", "e", "g"}));
    EXPECT_EQ(table.Size(), 5u);
}

TEST(VariantTable, KeysAreExactAndTheFirstEntryStays) {
    VariantTable table;
    ASSERT_TRUE(Add(table, "windows"));
    EXPECT_TRUE(Add(table, "Windows"));
    EXPECT_TRUE(Add(table, " windows"));
    EXPECT_TRUE(Add(table, ""));
    EXPECT_FALSE(table.TryAdd("windows", std::make_unique<FileVariant>("other.zip", nullptr)));
    // The refused entry has not replaced the path stored first.
    EXPECT_EQ(table.Find("windows")->RelativePath, "windows.zip");
    EXPECT_EQ(table.Find("")->RelativePath, ".zip");
    EXPECT_EQ(table.Find("WINDOWS"), nullptr);
    EXPECT_FALSE(table.Remove("WINDOWS"));
}

TEST(VariantTable, ARemovedVariantCanComeBack) {
    VariantTable table;
    Add(table, "a");
    Add(table, "b");
    table.Remove("a");
    EXPECT_EQ(table.Find("a"), nullptr);
    // The only free place is the first one, so "a" is again ahead of "b".
    ASSERT_TRUE(Add(table, "a"));
    EXPECT_EQ(Order(table), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace Valdrome::Caches
