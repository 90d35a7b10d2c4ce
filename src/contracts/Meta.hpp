#pragma once
// The registry of JSON contracts: every JSON text that the service reads or writes goes through it.
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/ObjectReading.hpp"
#include "contracts/OrderedMap.hpp"
#include "contracts/Records.hpp"

namespace Valdrome {

// Default: the registry's own options (configuration and database); every non-ASCII and
// HTML-significant character as a \u escape. Relaxed: the HTTP answers.
enum class Escaping { Default, Relaxed };

class JsonError : public std::runtime_error {
public:
    JsonError(const std::string& what, std::size_t position)
        : std::runtime_error(what + " (at byte " + std::to_string(position) + ")"), Position(position) {}
    std::size_t Position;
};

using RecordEntry = std::pair<std::string, DataClasses::DownloadRecord>;
using DownloadsSnapshot = OrderedMap<OrderedMap<DataClasses::DownloadRecord>>;
using PathsSnapshot = OrderedMap<std::vector<std::string>>;

class Meta {
public:
    // Readers under the registry's own options. JSON null at the root gives nothing;
    // every other failure throws JsonError and hands out nothing. T is an object type whose
    // member list lies beside it (the configuration's with config/).
    template <Contracts::ObjectType T>
    static std::optional<T> Read(std::string_view utf8) {
        std::optional<T> result;
        Contracts::ReadInto(utf8, Contracts::RootOf(result));
        return result;
    }
    // A record given as null stands as an absent value.
    static std::optional<OrderedMap<std::optional<DataClasses::DownloadRecord>>> ReadDownloadRecords(std::string_view utf8);

    // Writers: append exactly one compact JSON value to out.
    static void Write(std::string& out, const DataClasses::CommandResult& value, Escaping escaping);
    static void Write(std::string& out, const DataClasses::ServiceInformation& value, Escaping escaping);
    static void Write(std::string& out, const DataClasses::DownloadRecord& value, Escaping escaping);
    static void Write(std::string& out, std::span<const RecordEntry> records, Escaping escaping);
    static void Write(std::string& out, const DownloadsSnapshot& value, Escaping escaping);
    static void Write(std::string& out, const PathsSnapshot& value, Escaping escaping);

    // The text form of a string.
    static void WriteString(std::string& out, std::string_view utf8, Escaping escaping);
};

}  // namespace Valdrome
