#include "platform/http/Connection.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "platform/http/ResponseHead.hpp"
#include "platform/http/UrlDecoding.hpp"
#include "platform/text/HexDigits.hpp"

namespace Valdrome::Platform {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr size_t InitialBuffer = 4096;
constexpr auto LingerTime = std::chrono::seconds(2);
// One run of sendfile gives other connections of the thread their turn after this much.
constexpr uint64_t SendSlice = 4 * 1024 * 1024;

std::optional<IpAddress> ToIpAddress(const asio::ip::address& address) {
    if (address.is_v4()) return IpAddress::FromV4(address.to_v4().to_uint());
    return IpAddress::FromV6(address.to_v6().to_bytes());
}

void AppendHex(std::string& out, uint64_t value, int width) {
    char text[16];
    for (int i = width - 1; i >= 0; --i, value >>= 4) text[i] = UpperHexDigits[value & 15];
    out.append(text, static_cast<size_t>(width));
}

}  // namespace

Connection::Connection(HttpHost::Impl& host, tcp::socket socket, uint64_t id)
    : host_(host), socket_(std::move(socket)), timer_(socket_.get_executor()), id_(id),
      parser_(host.Owner.Limits().Parser) {}

Connection::~Connection() {
    context_.Complete();  // an answer cut short by the end of the shutdown's drain
    host_.Forget(this);
}

void Connection::Start() {
    boost::system::error_code error;
    auto remote = socket_.remote_endpoint(error);
    if (!error) {
        peer_ = ToIpAddress(remote.address());
    }
    socket_.set_option(tcp::no_delay(true), error);
    socket_.native_non_blocking(true, error);
    host_.Register(this);
    if (host_.Stopping) {  // the shutdown's round of the connections may have passed it by
        Close();
        return;
    }
    in_.resize(InitialBuffer);
    // A new connection must send its first request head within the headers timeout.
    phase_ = Phase::AwaitingRequest;
    SetDeadline(Clock::now() + host_.Owner.Limits().HeadersTimeout);
    Read();
}

void Connection::CloseIfIdle() {
    if (phase_ == Phase::AwaitingRequest) Close();
    else keepAlive_ = false;
}

void Connection::Read() {
    if (end_ == in_.size()) {
        if (begin_ > 0) {
            std::memmove(in_.data(), in_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        } else {
            in_.resize(in_.size() * 2);  // the parser's limits stop this well before it matters
        }
    }
    socket_.async_read_some(asio::buffer(in_.data() + end_, in_.size() - end_),
                            [self = shared_from_this()](const boost::system::error_code& error, size_t count) {
                                self->OnRead(error, count);
                            });
}

void Connection::OnRead(const boost::system::error_code& error, size_t count) {
    if (phase_ == Phase::Closed) return;
    if (error) {
        Close();
        return;
    }
    if (phase_ == Phase::Lingering) {  // only waiting for the client's end
        begin_ = end_ = 0;
        Read();
        return;
    }
    end_ += count;
    Process();
}

bool Connection::DrainBody() {
    auto result = parser_.SkipBody(std::string_view(in_.data() + begin_, end_ - begin_));
    // The answer has gone out already: a body that goes wrong only ends the connection. So does
    // a chunk line or trailer that grows beyond what a head may have.
    if (result.State == RequestParser::Outcome::Error) {
        Close();
        return false;
    }
    begin_ += result.Consumed;
    if (result.State == RequestParser::Outcome::Complete) return true;
    if (end_ - begin_ > host_.Owner.Limits().Parser.MaxHeaderBytes) {
        Close();
        return false;
    }
    if (begin_ == end_) begin_ = end_ = 0;
    if (phase_ != Phase::Draining) {
        phase_ = Phase::Draining;
        SetDeadline(Clock::now() + host_.Owner.Limits().HeadersTimeout);
    }
    Read();
    return false;
}

void Connection::Process() {
    // Pipelined requests are answered one after another in this loop as long as each answer
    // goes out at once; an answer that has to wait continues in FinishResponse.
    for (;;) {
        if (parser_.BodyPending() && !DrainBody()) return;
        if (begin_ == end_ && !parser_.InHead()) {
            begin_ = end_ = 0;
            if (host_.Stopping) {
                Close();
                return;
            }
            if (phase_ != Phase::AwaitingRequest) {
                phase_ = Phase::AwaitingRequest;
                SetDeadline(Clock::now() + host_.Owner.Limits().KeepAliveTimeout);
            }
            Read();
            return;
        }
        auto result = parser_.Parse(std::string_view(in_.data() + begin_, end_ - begin_), head_);
        if (result.State == RequestParser::Outcome::Error) {
            SendError(result.Status);
            return;
        }
        begin_ += result.Consumed;
        if (result.State == RequestParser::Outcome::NeedMore) {
            if (begin_ == end_) begin_ = end_ = 0;
            if (phase_ != Phase::ReadingHead) {
                phase_ = Phase::ReadingHead;
                SetDeadline(Clock::now() + host_.Owner.Limits().HeadersTimeout);
            }
            Read();
            return;
        }
        if (!Dispatch()) return;
        context_.File = UniqueFd();
        context_.Complete();
        if (!keepAlive_ || host_.Stopping) {
            GracefulClose();
            return;
        }
    }
}

bool Connection::Dispatch() {
    phase_ = Phase::Processing;
    ++requests_;
    context_.Reset();

    // origin-form "/path?query"; absolute-form "http://host/path?query" is cut to its path.
    std::string_view target = head_.Target;
    if (target.front() != '/') {
        auto scheme = target.find("://");
        if (scheme == std::string_view::npos) {
            SendError(400);
            return false;
        }
        auto slash = target.find_first_of("/?", scheme + 3);
        target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
    auto question = target.find('?');
    std::string rawPath = RemoveDotSegments(target.substr(0, question));
    if (rawPath.empty() || rawPath.front() != '/') rawPath.insert(rawPath.begin(), '/');
    if (question != std::string_view::npos) {
        context_.HasQuery = true;
        context_.RawQuery.assign(target.substr(question + 1));
    }
    context_.Method.swap(head_.Method);
    context_.Path = PercentDecode(rawPath, true);
    context_.Headers.swap(head_.Headers);
    context_.ClientAddress = peer_;
    AppendHex(context_.TraceIdentifier, id_, 13);
    context_.TraceIdentifier.push_back(':');
    AppendHex(context_.TraceIdentifier, requests_, 8);
    keepAlive_ = head_.KeepAlive && !host_.Stopping;

    const RouteMatch match = host_.Owner.Routes().Match(context_.Method, rawPath);
    try {
        host_.Owner.RunPipeline(context_, match);
    } catch (const std::exception& error) {
        ReportError(error.what());
        if (context_.HasStarted) {
            Close();
            return false;
        }
        context_.Aborted = false;
        context_.Status = 500;
        context_.ResponseHeaders.clear();
        context_.Body.clear();
        context_.File = UniqueFd();
    } catch (...) {
        ReportError("unknown exception");
        Close();
        return false;
    }
    if (context_.Aborted) {
        Close();
        return false;
    }
    if (!ResponseHeadersValid(context_)) {
        ReportError("an answer header is not valid HTTP");
        context_.Status = 500;
        context_.ResponseHeaders.clear();
        context_.Body.clear();
        context_.File = UniqueFd();
    }
    return WriteResponse();
}

bool Connection::WriteResponse() {
    bool hasFile = static_cast<bool>(context_.File);
    bool bodyless = StatusHasNoBody(context_.Status);
    uint64_t length = bodyless ? 0 : hasFile ? context_.FileLength : context_.Body.size();
    sendBody_ = !bodyless && context_.Method != "HEAD";
    out_.clear();
    WriteResponseHead(out_, context_, length, keepAlive_, head_.Minor == 0);

    phase_ = Phase::Writing;
    writeStart_ = Clock::now();
    written_ = 0;
    rateArmed_ = false;
    if (hasFile && sendBody_ && length > 0) {
        headSent_ = 0;
        fileOffset_ = 0;
        return SendFile();
    }
    // Most answers fit the socket buffer: one writev, no wait, no handler.
    iovec pieces[2] = {{out_.data(), out_.size()},
                       {context_.Body.data(), sendBody_ ? context_.Body.size() : 0}};
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = 2;
    ssize_t n;
    do n = ::sendmsg(socket_.native_handle(), &message, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        Close();
        return false;
    }
    written_ = n > 0 ? static_cast<uint64_t>(n) : 0;
    if (written_ == pieces[0].iov_len + pieces[1].iov_len) return true;

    size_t headLeft = written_ < out_.size() ? out_.size() - static_cast<size_t>(written_) : 0;
    size_t bodySkip = static_cast<size_t>(written_) - (out_.size() - headLeft);
    std::array<asio::const_buffer, 2> rest{
        asio::buffer(out_.data() + out_.size() - headLeft, headLeft),
        asio::buffer(context_.Body.data() + bodySkip, pieces[1].iov_len - bodySkip)};
    ArmRateCheck();
    const uint64_t before = written_;
    asio::async_write(
        socket_, rest,
        [this, before](const boost::system::error_code& error, size_t total) -> size_t {
            written_ = before + total;
            return error ? 0 : 65536;
        },
        [self = shared_from_this()](const boost::system::error_code& error, size_t) {
            if (error) self->Close();
            else self->FinishResponse();
        });
    return false;
}

void Connection::ArmRateCheck() {
    if (rateArmed_ || host_.Owner.Limits().MinResponseRate <= 0) return;
    rateArmed_ = true;
    SetDeadline(writeStart_ + host_.Owner.Limits().MinRateGrace);
}

bool Connection::SendFile() {
    if (phase_ == Phase::Closed) return false;
    int fd = socket_.native_handle();
    auto waitWritable = [this] {
        ArmRateCheck();
        socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](const boost::system::error_code& error) {
            if (error) self->Close();
            else if (self->SendFile()) self->FinishResponse();
        });
        return false;
    };
    while (headSent_ < out_.size()) {
        // MSG_MORE lets the kernel put the head and the first file bytes in one segment.
        ssize_t n = ::send(fd, out_.data() + headSent_, out_.size() - headSent_, MSG_NOSIGNAL | MSG_MORE);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return waitWritable();
            Close();
            return false;
        }
        headSent_ += static_cast<size_t>(n);
    }
    uint64_t slice = 0;
    while (fileOffset_ < context_.FileLength) {
        off_t offset = static_cast<off_t>(fileOffset_);
        size_t count = static_cast<size_t>(std::min<uint64_t>(context_.FileLength - fileOffset_, 1u << 30));
        ssize_t n = ::sendfile(fd, context_.File.Get(), &offset, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return waitWritable();
            Close();
            return false;
        }
        // The file became shorter than the length announced: the answer cannot be completed.
        if (n == 0) {
            Close();
            return false;
        }
        fileOffset_ += static_cast<uint64_t>(n);
        written_ += static_cast<uint64_t>(n);
        slice += static_cast<uint64_t>(n);
        if (slice >= SendSlice && fileOffset_ < context_.FileLength) {
            asio::post(socket_.get_executor(), [self = shared_from_this()] {
                if (self->SendFile()) self->FinishResponse();
            });
            return false;
        }
    }
    return true;
}

void Connection::FinishResponse() {
    context_.File = UniqueFd();
    context_.Complete();
    if (!keepAlive_ || host_.Stopping) {
        GracefulClose();
        return;
    }
    Process();
}

void Connection::SendError(int status) {
    context_.Reset();
    context_.Status = status;
    keepAlive_ = false;
    out_.clear();
    WriteResponseHead(out_, context_, 0, false, false);
    phase_ = Phase::Writing;
    writeStart_ = Clock::now();
    SetDeadline(writeStart_ + host_.Owner.Limits().MinRateGrace);
    asio::async_write(socket_, asio::buffer(out_), [self = shared_from_this()](const boost::system::error_code& error, size_t) {
        if (error) self->Close();
        else self->GracefulClose();
    });
}

void Connection::GracefulClose() {
    // Closing with unread bytes would reset the connection and could destroy the answer on
    // its way; so the sending side ends first and what the client still sends is read away.
    boost::system::error_code error;
    socket_.shutdown(tcp::socket::shutdown_send, error);
    if (error) return Close();
    phase_ = Phase::Lingering;
    begin_ = end_ = 0;
    parser_.Reset();
    SetDeadline(Clock::now() + LingerTime);
    Read();
}

void Connection::Close() {
    if (phase_ == Phase::Closed) return;
    phase_ = Phase::Closed;
    boost::system::error_code error;
    socket_.close(error);
    timer_.cancel();
    context_.File = UniqueFd();
    context_.Complete();  // aborted, failed or cut off: the answer ends here
    host_.Forget(this);
    host_.ConnectionClosed();
}

void Connection::SetDeadline(Clock::time_point when) {
    deadline_ = when;
    if (timerArmed_ && armedFor_ <= when) return;  // the wait in flight re-arms when it fires
    armedFor_ = when;
    timerArmed_ = true;
    timer_.expires_at(when);
    timer_.async_wait([self = shared_from_this(), when](const boost::system::error_code& error) {
        self->OnTimer(error, when);
    });
}

void Connection::OnTimer(const boost::system::error_code& error, Clock::time_point armedFor) {
    if (phase_ == Phase::Closed || error == asio::error::operation_aborted || armedFor != armedFor_) return;
    timerArmed_ = false;
    auto now = Clock::now();
    if (now < deadline_) {
        SetDeadline(deadline_);
        return;
    }
    OnDeadline(now);
}

void Connection::OnDeadline(Clock::time_point now) {
    const auto& limits = host_.Owner.Limits();
    switch (phase_) {
        case Phase::ReadingHead:
            SendError(408);
            return;
        case Phase::Writing: {
            if (now < writeStart_ + limits.MinRateGrace) {
                SetDeadline(writeStart_ + limits.MinRateGrace);
                return;
            }
            double seconds = std::chrono::duration<double>(now - writeStart_).count();
            if (limits.MinResponseRate > 0 && static_cast<double>(written_) < limits.MinResponseRate * seconds) {
                Close();  // the reader is too slow: cut the answer off
                return;
            }
            SetDeadline(now + std::chrono::seconds(1));
            return;
        }
        case Phase::Processing:
            return;
        default:
            Close();
            return;
    }
}

void Connection::ReportError(const char* what) {
    std::fprintf(stderr, "fail: Valdrome.Platform.HttpHost[1]\n      Connection id \"%s\": An unhandled exception was thrown by the application.\n      %s\n",
                 context_.TraceIdentifier.c_str(), what);
}

}  // namespace Valdrome::Platform
