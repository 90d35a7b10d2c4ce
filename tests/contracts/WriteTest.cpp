/*
 * Compares the JSON written for single objects and for maps with exact texts, under both the
 * relaxed and the default escaping. Each text goes through one helper that also checks that the
 * writer appends. The last test closes the circle by reading a large written map back and
 * comparing it entry by entry.
 */
#include <gtest/gtest.h>

#include "contracts/Meta.hpp"
#include "platform/time/CivilDate.hpp"

namespace Valdrome {
namespace {

using namespace DataClasses;

template <class T>
std::string Written(const T& value, Escaping escaping) {
    // The prefix stands for output already in the buffer: a writer that clears or replaces it
    // fails the check. The 7 below is the length of "prefix:".
    std::string out = "prefix:";
    Meta::Write(out, value, escaping);
    EXPECT_TRUE(out.starts_with("prefix:")) << "writers append";
    return out.substr(7);
}

// 299'425'000'000 ticks are 29,942.5 seconds, or 08:19:02.5. The last member is the offset in
// minutes.
const DownloadRecord Counted{42, {CivilDate::ToDays(2026, 12, 19) * TicksPerDay + 299'425'000'000, 0}};
constexpr const char* CountedJson = R"({"Counter":42,"LastAccess":"2026-12-19T08:19:02.5+00:00"})";

TEST(WriteObjects, MembersInDeclarationOrderNullAsNull) {
    EXPECT_EQ(Written(CommandResult{"save", true, std::nullopt}, Escaping::Relaxed),
              R"({"Command":"save","Success":true,"Message":null})");
    EXPECT_EQ(Written(CommandResult{"flush", false, "a<b \"c\""}, Escaping::Relaxed),
              R"({"Command":"flush","Success":false,"Message":"a<b \"c\""})");
    EXPECT_EQ(Written(CommandResult{"flush", false, "a<b \"c\""}, Escaping::Default),
              R"({"Command":"flush","Success":false,"Message":"a\u003Cb \u0022c\u0022"})");
    EXPECT_EQ(Written(ServiceInformation{"Valdrome", "1.0.0+abc", "2026-12-19T09:19:02.5000000+01:00"}, Escaping::Relaxed),
              R"({"Name":"Valdrome","Version":"1.0.0+abc","Time":"2026-12-19T09:19:02.5000000+01:00"})");
    EXPECT_EQ(Written(ServiceInformation{"Valdrome", "1.0.0+abc", std::nullopt}, Escaping::Default),
              R"({"Name":"Valdrome","Version":"1.0.0\u002Babc","Time":null})");
    EXPECT_EQ(Written(DownloadRecord{}, Escaping::Default), R"({"Counter":0,"LastAccess":"0001-01-01T00:00:00+00:00"})");
    EXPECT_EQ(Written(Counted, Escaping::Relaxed), CountedJson);
    // The counter is the largest 64-bit unsigned value, which a signed or floating step would
    // spoil. The ticks are local clock time: an offset of 120 adds "+02:00" and leaves midnight as
    // it is. Its plus sign stays plain, unlike the one in the version string above.
    EXPECT_EQ(Written(DownloadRecord{18446744073709551615ULL, {CivilDate::ToDays(2026, 12, 19) * TicksPerDay, 120}}, Escaping::Default),
              R"({"Counter":18446744073709551615,"LastAccess":"2026-12-19T00:00:00+02:00"})");
}

TEST(WriteMaps, EntriesInTheirOwnOrderKeysEscaped) {
    // The keys are out of alphabetical order, so a writer that sorts would fail.
    const std::vector<RecordEntry> records = {{"z::1.0::", Counted}, {"Caf\u00E9 <b>::::x", DownloadRecord{}}, {"a::::", Counted}};
    const std::string recordsDefault = std::string("{\"z::1.0::\":") + CountedJson +
                                       R"(,"Caf\u00E9 \u003Cb\u003E::::x":{"Counter":0,"LastAccess":"0001-01-01T00:00:00+00:00"})" +
                                       ",\"a::::\":" + CountedJson + "}";
    EXPECT_EQ(Written(std::span<const RecordEntry>(records), Escaping::Default), recordsDefault);
    EXPECT_EQ(Written(std::span<const RecordEntry>(), Escaping::Default), "{}");

    DownloadsSnapshot downloads;
    downloads.Set("Tool", {});
    // Find gives access to the stored entry, so the record lands in the snapshot itself; the
    // pointer is not kept across the next Set.
    downloads.Find("Tool")->Set("1.0::caf\u00E9", Counted);
    downloads.Set("Empty", {});
    EXPECT_EQ(Written(downloads, Escaping::Relaxed), std::string("{\"Tool\":{\"1.0::caf\u00E9\":") + CountedJson + "},\"Empty\":{}}");
    EXPECT_EQ(Written(DownloadsSnapshot{}, Escaping::Relaxed), "{}");

    PathsSnapshot paths;
    paths.Set("Tool", {"Tool v1.0.zip", "sub/Tool v2_linux.7z"});
    paths.Set("None", {});
    // Even the relaxed escaping writes U+FEFF as an escape, while the Chinese character stays as
    // it is.
    paths.Set("\u4E2D", {"\u4E2D\uFEFF.zip"});
    EXPECT_EQ(Written(paths, Escaping::Relaxed),
              "{\"Tool\":[\"Tool v1.0.zip\",\"sub/Tool v2_linux.7z\"],\"None\":[],\"\u4E2D\":[\"\u4E2D\\uFEFF.zip\"]}");
}

TEST(WriteMaps, RecordsReadBackAsWritten) {
    std::vector<RecordEntry> records;
    for (int i = 0; i < 200; ++i) {
        // Quotes and a non-ASCII letter make the reader undo escapes. Offsets run in whole hours
        // from -840 to 840 minutes; i = 1 gives counter 7919, time 00:01:40.0000007 and offset
        // -13:00.
        records.push_back({"Tool \"" + std::to_string(i) + "\"::1." + std::to_string(i) + "::\u00E9",
                           {static_cast<uint64_t>(i) * 7919, {CivilDate::ToDays(2026, 1, 1) * TicksPerDay + static_cast<int64_t>(i) * 1'000'000'007LL, (i % 29) * 60 - 840}}});
    }
    std::string json;
    Meta::Write(json, std::span<const RecordEntry>(records), Escaping::Default);
    const auto read = Meta::ReadDownloadRecords(json);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->Size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(read->Entries()[i].first, records[i].first);
        EXPECT_EQ(read->Entries()[i].second, records[i].second);
    }
}

}  // namespace
}  // namespace Valdrome
