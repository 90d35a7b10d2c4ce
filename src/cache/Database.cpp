/*
 * Loads and saves the download records as gzip-compressed JSON. Loading throws with the path added
 * to the message, while saving reports failure by its return value. A save writes the complete
 * content to a claimed temporary file before anything is put in place under the real name.
 */
#include "cache/Database.hpp"

#include <cstdio>
#include <stdexcept>

#include "cache/DatabaseFile.hpp"
#include "cache/DatabaseGzip.hpp"
#include "cache/DatabaseLock.hpp"
#include "cache/DatabaseReplace.hpp"
#include "platform/text/TypeName.hpp"

namespace Valdrome::Caches {
namespace {

// One write of one line, so that failures of saves on several threads never mix.
void PrintSaveFailure(const std::exception& e, const std::string& path) {
    const std::string line = Platform::TypeNameOf(e) + ": " + e.what() + " (in Valdrome::Caches::WriteDatabase, database \"" +
                             path + "\")\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

RecordTable ReadDatabase(std::string_view bytes) {
    // GzipDecompress returns an empty text for empty input without complaint, so an empty file has
    // to be caught here.
    if (bytes.empty()) throw std::runtime_error("The file is empty.");
    auto read = Meta::ReadDownloadRecords(GzipDecompress(bytes));
    RecordTable table;
    if (!read) return table;
    table.Reserve(read->Size());
    // A record given as null holds nothing to keep: its member is dropped.
    for (auto& [key, record] : *read)
        if (record) table.Set(std::move(key), std::make_shared<DataClasses::DownloadRecord>(*record));
    return table;
}

std::string FormatDatabase(std::span<const RecordEntry> records) {
    std::string json;
    Meta::Write(json, records, Escaping::Default);
    return GzipCompress(json);
}

RecordTable LoadDatabase(const std::string& path) {
    try {
        std::string bytes;
        if (!TryReadFile(path, bytes)) return {};
        return ReadDatabase(bytes);
    } catch (const std::exception& e) {
        throw std::runtime_error("Cannot load the database \"" + path + "\": " + e.what());
    }
}

bool WriteDatabase(const std::string& path, std::span<const RecordEntry> records) {
    try {
        const std::string folder = FolderOf(path);
        // The name is the same for each database in a folder, so of two saves there at once the
        // later one fails, even when their targets differ.
        const std::string temporary = folder + "/tmp";
        // Claimed before the records are formatted, so a save that finds the name in use fails
        // before the costly work.
        TemporaryFileClaim claim(temporary);
        const std::string bytes = FormatDatabase(records);
        WriteWholeFile(claim.Fd(), bytes, temporary);
        PutInPlace(claim, bytes, path);
        // Syncing a file does not cover its name; the folder entry has to reach the disk as well.
        SyncFolder(folder);
        return true;
    } catch (const std::exception& e) {
        PrintSaveFailure(e, path);
        return false;
    }
}

}  // namespace Valdrome::Caches
