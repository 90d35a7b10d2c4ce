#include "platform/http/ResponseWriter.hpp"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Valdrome::Platform {
namespace {

// One run of sendfile gives the other connections of the loop their turn after this much.
constexpr uint64_t SendSlice = 4 * 1024 * 1024;
constexpr size_t SmallHead = 4096;

ResponseWriter::Step Blocked() {
    return errno == EAGAIN || errno == EWOULDBLOCK ? ResponseWriter::Step::WaitWritable
                                                   : ResponseWriter::Step::Failed;
}

}  // namespace

void ResponseWriter::Begin(std::string_view body, int file, uint64_t fileLength) {
    body_ = body;
    file_ = file;
    fileLength_ = fileLength;
    fileOffset_ = 0;
    headSent_ = 0;
    bodySent_ = 0;
    written_ = 0;
    started_ = {};
}

ResponseWriter::Step ResponseWriter::Continue() {
    const Step step = file_ >= 0 ? WriteFile() : WriteText();
    // Most answers go out at once and never need the clock; one that waits is timed from then.
    if ((step == Step::WaitWritable || step == Step::Yield) && started_ == Clock::time_point{}) started_ = Clock::now();
    return step;
}

ResponseWriter::Step ResponseWriter::WriteText() {
    // Most answers fit the socket buffer: one sendmsg, no wait.
    for (;;) {
        iovec pieces[2] = {{head_.data() + headSent_, head_.size() - headSent_},
                           {const_cast<char*>(body_.data()) + bodySent_, body_.size() - bodySent_}};
        if (pieces[0].iov_len + pieces[1].iov_len == 0) return Step::Done;
        msghdr message{};
        message.msg_iov = pieces[0].iov_len ? pieces : pieces + 1;
        message.msg_iovlen = pieces[0].iov_len ? 2 : 1;
        const ssize_t n = ::sendmsg(socket_, &message, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Blocked();
        }
        auto count = static_cast<size_t>(n);
        written_ += count;
        const size_t fromHead = std::min(count, pieces[0].iov_len);
        headSent_ += fromHead;
        bodySent_ += count - fromHead;
    }
}

ResponseWriter::Step ResponseWriter::WriteFile() {
    while (headSent_ < head_.size()) {
        // MSG_MORE lets the kernel put the head and the first file bytes in one segment.
        const ssize_t n = ::send(socket_, head_.data() + headSent_, head_.size() - headSent_, MSG_NOSIGNAL | MSG_MORE);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Blocked();
        }
        headSent_ += static_cast<size_t>(n);
        written_ += static_cast<uint64_t>(n);
    }
    uint64_t slice = 0;
    while (fileOffset_ < fileLength_) {
        if (slice >= SendSlice) return Step::Yield;
        auto offset = static_cast<off_t>(fileOffset_);
        const auto count = static_cast<size_t>(std::min<uint64_t>(fileLength_ - fileOffset_, 1u << 30));
        const ssize_t n = ::sendfile(socket_, file_, &offset, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Blocked();
        }
        if (n == 0) return Step::Failed;  // the file became shorter than the length announced
        fileOffset_ += static_cast<uint64_t>(n);
        written_ += static_cast<uint64_t>(n);
        slice += static_cast<uint64_t>(n);
    }
    return Step::Done;
}

uint64_t ResponseWriter::Delivered() const {
    // The kernel takes megabytes into its send queue at once; only what has left it was read.
    int queued = 0;
    if (::ioctl(socket_, SIOCOUTQ, &queued) != 0 || queued < 0) return written_;
    return written_ > static_cast<uint64_t>(queued) ? written_ - static_cast<uint64_t>(queued) : 0;
}

void ResponseWriter::ReleaseLargeBuffers() {
    if (head_.capacity() > SmallHead) std::string().swap(head_);
}

}  // namespace Valdrome::Platform
