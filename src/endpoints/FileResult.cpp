#include "endpoints/FileResult.hpp"

#include <chrono>
#include <sys/stat.h>
#include <utility>

#include "endpoints/ConditionalRequest.hpp"
#include "endpoints/ContentDisposition.hpp"
#include "endpoints/OpenFileCache.hpp"
#include "platform/text/HttpDate.hpp"

namespace Valdrome::Routes {

namespace {

// Downloads on a thread mostly answer with the same few files' dates.
const std::string& LastModifiedText(int64_t unixSeconds) {
    thread_local int64_t lastSeconds = 0;
    thread_local std::string lastText;
    if (lastText.empty() || unixSeconds != lastSeconds) {
        lastText = Platform::HttpDate::Format(unixSeconds);
        lastSeconds = unixSeconds;
    }
    return lastText;
}

}  // namespace

std::unique_ptr<FileResult> FileResult::Open(const std::string& path, std::string downloadName) {
    auto opened = OpenFileCache::OfThisThread().Open(path);
    if (!opened) return nullptr;
    return std::unique_ptr<FileResult>(
        new FileResult(std::move(opened->File), opened->Length, opened->LastModified, std::move(downloadName)));
}

bool FileResult::IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

FileResult::FileResult(Platform::FileHandle file, uint64_t length, int64_t lastModified, std::string downloadName)
    : file_(std::move(file)), length_(length), lastModified_(lastModified), downloadName_(std::move(downloadName)) {}

void FileResult::Execute(Platform::HttpContext& context) {
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const auto verdict = ConditionalRequest::Judge(context.Header("If-Modified-Since"),
                                                   context.Header("If-Unmodified-Since"), lastModified_, now);
    const std::string lastModified = LastModifiedText(lastModified_);
    if (verdict != ConditionalVerdict::Send) {
        context.Status = verdict == ConditionalVerdict::NotModified ? 304 : 412;
        context.SetHeader("Last-Modified", lastModified);
        return;
    }
    context.Status = 200;
    context.SetHeader("Content-Type", "application/octet-stream");
    context.SetHeader("Last-Modified", lastModified);
    context.SetHeader("Content-Disposition", ContentDisposition::Attachment(downloadName_));
    context.File = std::move(file_);
    context.FileLength = length_;
}

}  // namespace Valdrome::Routes
