#pragma once
// Results that write themselves: what every endpoint handler returns.
#include <functional>
#include <memory>
#include <string>

#include "platform/http/HttpContext.hpp"

namespace Valdrome::Platform {

class IResult {
public:
    virtual ~IResult() = default;
    // Writes status, headers and body into the context's answer.
    virtual void Execute(HttpContext& context) = 0;
};

using ResultPtr = std::unique_ptr<IResult>;

namespace Results {

ResultPtr JsonText(std::string json);  // 200, "application/json; charset=utf-8": an already written JSON text
ResultPtr NotFound();                  // 404, empty body, no Content-Type
ResultPtr Text(std::string text);      // 200, "text/plain; charset=utf-8"
ResultPtr Bytes(std::shared_ptr<const std::string> bytes);  // 200, "application/octet-stream"
ResultPtr Status(int status);          // the status with an empty body
// Work that may wait on a disk or a lock (a save, a flush): it runs on the host's blocking pool
// while the connection waits, and the result it gives writes the answer when it comes back.
ResultPtr Blocking(std::function<ResultPtr()> work);

}  // namespace Results
}  // namespace Valdrome::Platform
