#pragma once
// The file an answer sends: a descriptor of its own, or one it shares (with a cache of open
// files), kept open as long as the answer holds it.
#include <memory>
#include <utility>

#include "platform/fs/UniqueFd.hpp"

namespace Valdrome::Platform {

class FileHandle {
public:
    FileHandle() = default;
    FileHandle(UniqueFd owned) : owned_(std::move(owned)) {}
    explicit FileHandle(std::shared_ptr<const UniqueFd> shared) : shared_(std::move(shared)) {}
    int Get() const { return shared_ ? shared_->Get() : owned_.Get(); }
    explicit operator bool() const { return Get() >= 0; }

private:
    UniqueFd owned_;
    std::shared_ptr<const UniqueFd> shared_;
};

}  // namespace Valdrome::Platform
