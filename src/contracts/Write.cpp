// The writers: compact JSON, members in declaration order, null written as null.
#include <charconv>

#include "contracts/Contracts.hpp"
#include "contracts/Meta.hpp"
#include "contracts/ValueForms.hpp"

namespace Valdrome {
namespace {

using namespace DataClasses;

void WriteValue(std::string& out, bool value, Escaping) { out += value ? "true" : "false"; }

void WriteValue(std::string& out, uint64_t value, Escaping) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

void WriteValue(std::string& out, const std::string& value, Escaping escaping) { Meta::WriteString(out, value, escaping); }

void WriteValue(std::string& out, const Text& value, Escaping escaping) {
    if (value) {
        Meta::WriteString(out, *value, escaping);
    } else {
        out += "null";
    }
}

void WriteValue(std::string& out, const DateTimeOffset& value, Escaping) {
    // The form holds digits and - : . + only, which no escaping changes.
    out += '"';
    ValueForms::AppendDateTimeOffset(out, value);
    out += '"';
}

void WriteValue(std::string& out, const std::vector<std::string>& list, Escaping escaping) {
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != 0) out += ',';
        Meta::WriteString(out, list[i], escaping);
    }
    out += ']';
}

// Member names are ASCII letters, which both escapings leave as they are.
template <class T>
void WriteObject(std::string& out, const T& value, Escaping escaping) {
    out += '{';
    bool first = true;
    Contracts::ForEachMember<T>([&](std::string_view name, auto member) {
        if (!first) out += ',';
        first = false;
        out += '"';
        out += name;
        out += "\":";
        WriteValue(out, value.*member, escaping);
    });
    out += '}';
}

void WriteValue(std::string& out, const DownloadRecord& value, Escaping escaping) { WriteObject(out, value, escaping); }
void WriteValue(std::string& out, const OrderedMap<DownloadRecord>& map, Escaping escaping);

template <class Entries>
void WriteMap(std::string& out, const Entries& entries, Escaping escaping) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : entries) {
        if (!first) out += ',';
        first = false;
        Meta::WriteString(out, key, escaping);
        out += ':';
        WriteValue(out, value, escaping);
    }
    out += '}';
}

void WriteValue(std::string& out, const OrderedMap<DownloadRecord>& map, Escaping escaping) { WriteMap(out, map, escaping); }

}  // namespace

void Meta::Write(std::string& out, const CommandResult& value, Escaping escaping) { WriteObject(out, value, escaping); }
void Meta::Write(std::string& out, const ServiceInformation& value, Escaping escaping) { WriteObject(out, value, escaping); }
void Meta::Write(std::string& out, const DownloadRecord& value, Escaping escaping) { WriteObject(out, value, escaping); }
void Meta::Write(std::string& out, std::span<const RecordEntry> records, Escaping escaping) { WriteMap(out, records, escaping); }
void Meta::Write(std::string& out, const DownloadsSnapshot& value, Escaping escaping) { WriteMap(out, value, escaping); }
void Meta::Write(std::string& out, const PathsSnapshot& value, Escaping escaping) { WriteMap(out, value, escaping); }

}  // namespace Valdrome
