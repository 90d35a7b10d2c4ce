#include "cache/CaseFolding.hpp"

#include <gtest/gtest.h>

namespace Valdrome::Caches {
namespace {

TEST(FoldCase, NamesThatDifferOnlyInLetterCaseFoldAlike) {
    const std::pair<const char*, const char*> alike[] = {
        {"Tool", "TOOL"},
        {"\xC3\x84pfel", "\xC3\xA4PFEL"},         // Ä / ä
        {"\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x82"},  // Σ Σ / σ ς
        {"\xE2\x84\xAA", "k"},                      // Kelvin sign
        {"\xE1\xBA\x9E", "\xC3\x9F"},               // ẞ / ß (simple folding)
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret, outside the BMP
    };
    for (const auto& [a, b] : alike) EXPECT_EQ(FoldCase(a), FoldCase(b)) << a << " / " << b;
}

TEST(FoldCase, KeepsWhatHasNoCaseAndBrokenBytes) {
    EXPECT_EQ(FoldCase("sub/tool v1.0_x64"), "sub/tool v1.0_x64");
    EXPECT_EQ(FoldCase("A\xFF" "B\xC3"), "a\xFF" "b\xC3");
    EXPECT_NE(FoldCase("\xC3\x9F"), FoldCase("ss"));  // full folding would make these equal
    EXPECT_NE(FoldCase("Tool"), FoldCase("Tool "));
}

}  // namespace
}  // namespace Valdrome::Caches
