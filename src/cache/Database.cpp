// Placeholder until the database file lands: no records, no saves.
#include "cache/Database.hpp"

namespace Valdrome::Caches {
RecordTable LoadDatabase(const std::string&) { return {}; }
bool WriteDatabase(const std::string&, std::span<const RecordEntry>) { return false; }
}  // namespace Valdrome::Caches
