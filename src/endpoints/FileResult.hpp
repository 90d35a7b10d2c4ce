#pragma once
// A file sent whole as an attachment, straight from its open descriptor.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/http/Results.hpp"

namespace Valdrome::Routes {

class FileResult : public Platform::IResult {
public:
    // Opens the file once (through the thread's cache of open files); what is sent later is this
    // very file, even when its path changes. Nothing when the path is no regular file that can
    // be opened for reading.
    static std::unique_ptr<FileResult> Open(const std::string& path, std::string downloadName);
    // A regular file is at the path (symbolic links followed); false when it cannot be examined.
    static bool IsRegularFile(const std::string& path);

    // 200 with the file, or 304 / 412 with "Last-Modified" alone when the request's date
    // preconditions say so. Range headers are ignored.
    void Execute(Platform::HttpContext& context) override;

    uint64_t Length() const { return length_; }
    int64_t LastModified() const { return lastModified_; }  // Unix seconds, the file's write time

private:
    FileResult(Platform::FileHandle file, uint64_t length, int64_t lastModified, std::string downloadName);

    Platform::FileHandle file_;
    uint64_t length_;
    int64_t lastModified_;
    std::string downloadName_;
};

}  // namespace Valdrome::Routes
