#pragma once
// The download-record database: one gzip member holding one JSON object.
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "contracts/Meta.hpp"

namespace Valdrome::Caches {

using RecordTable = OrderedMap<std::shared_ptr<DataClasses::DownloadRecord>>;

// The records in the bytes of a database file; throws std::runtime_error when they do not read.
RecordTable ReadDatabase(std::string_view bytes);
// The bytes of a database file that holds the records, in their order.
std::string FormatDatabase(std::span<const RecordEntry> records);

// The records in the file; an empty table when the file does not exist. Throws on any
// other failure, leaving the file untouched.
RecordTable LoadDatabase(const std::string& path);

// Writes the records through "./tmp" next to the path, keeps the previous file as path + ".bak",
// and moves the new file in place. False on failure, with the error printed to standard output.
bool WriteDatabase(const std::string& path, std::span<const RecordEntry> records);

}  // namespace Valdrome::Caches
