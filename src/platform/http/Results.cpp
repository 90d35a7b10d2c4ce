#include "platform/http/Results.hpp"

namespace Valdrome::Platform::Results {
namespace {

class BodyResult final : public IResult {
public:
    BodyResult(int status, const char* contentType, std::string body)
        : status_(status), contentType_(contentType), body_(std::move(body)) {}
    void Execute(HttpContext& context) override {
        context.Status = status_;
        if (contentType_) context.SetHeader("Content-Type", contentType_);
        context.Body = std::move(body_);
    }

private:
    int status_;
    const char* contentType_;
    std::string body_;
};

class BytesResult final : public IResult {
public:
    explicit BytesResult(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
    void Execute(HttpContext& context) override {
        context.Status = 200;
        context.SetHeader("Content-Type", "application/octet-stream");
        context.Body = bytes_ ? *bytes_ : std::string();
    }

private:
    std::shared_ptr<const std::string> bytes_;
};

class BlockingResult final : public IResult {
public:
    explicit BlockingResult(std::function<ResultPtr()> work) : work_(std::move(work)) {}
    void Execute(HttpContext& context) override { context.BlockingWork = std::move(work_); }

private:
    std::function<ResultPtr()> work_;
};

}  // namespace

ResultPtr JsonText(std::string json) {
    return std::make_unique<BodyResult>(200, "application/json; charset=utf-8", std::move(json));
}
ResultPtr NotFound() { return std::make_unique<BodyResult>(404, nullptr, std::string()); }
ResultPtr Text(std::string text) {
    return std::make_unique<BodyResult>(200, "text/plain; charset=utf-8", std::move(text));
}
ResultPtr Bytes(std::shared_ptr<const std::string> bytes) { return std::make_unique<BytesResult>(std::move(bytes)); }
ResultPtr Status(int status) { return std::make_unique<BodyResult>(status, nullptr, std::string()); }
ResultPtr Blocking(std::function<ResultPtr()> work) { return std::make_unique<BlockingResult>(std::move(work)); }

}  // namespace Valdrome::Platform::Results
