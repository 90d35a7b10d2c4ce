/*
 * Drives one client connection as a state machine, where phase_ decides what a read, a deadline or
 * a stop does. Bytes arrive in in_, Process parses heads out of them, Dispatch runs the pipeline
 * and Answer gives head and body to the writer. When an answer goes out at once, the loop in
 * Process takes the next request; otherwise a handler finishes it and AfterAnswer re-enters
 * Process. Pending handlers hold a shared_ptr, so the object outlives them. Close is the one way
 * into the Closed phase, and handlers that arrive later find that phase and do nothing.
 */
#include "platform/http/Connection.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include <boost/asio/post.hpp>

#include "platform/http/RequestTarget.hpp"
#include "platform/http/ResponseHead.hpp"
#include "platform/text/HexDigits.hpp"

namespace Valdrome::Platform {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr size_t InitialBuffer = 4096;
// The longest time that GracefulClose leaves for the client to end its side before the deadline
// closes the socket.
constexpr auto LingerTime = std::chrono::seconds(2);

std::optional<IpAddress> PeerAddress(const sockaddr_storage& peer) {
    if (peer.ss_family == AF_INET)
        return IpAddress::FromV4(ntohl(reinterpret_cast<const sockaddr_in&>(peer).sin_addr.s_addr));
    if (peer.ss_family != AF_INET6) return std::nullopt;
    std::array<uint8_t, 16> bytes;
    std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr, bytes.size());
    return IpAddress::FromV6(bytes);
}

// Fills the digits from the last one backwards, so small values get leading zeros and bits beyond
// width digits are dropped: 26 with width 8 gives 0000001A. width must not exceed 16, the size of
// text.
void AppendHex(std::string& out, uint64_t value, int width) {
    char text[16];
    for (int i = width - 1; i >= 0; --i, value >>= 4) text[i] = UpperHexDigits[value & 15];
    out.append(text, static_cast<size_t>(width));
}

}  // namespace

// writer_ is declared after socket_, so it takes its descriptor from the member that already holds
// the socket and not from the parameter, which has been moved from.
Connection::Connection(HttpHost::Impl& host, EventLoop& loop, tcp::socket socket, const sockaddr_storage& peer,
                       uint64_t id)
    : host_(host), loop_(loop), socket_(std::move(socket)), timer_(loop.Io()), id_(id),
      parser_(host.Owner.Limits().Parser), writer_(socket_.native_handle()) {
    peer_ = PeerAddress(peer);
}

Connection::~Connection() {
    context_.Complete();  // an answer cut short by the end of the shutdown's drain
}

// The object must already be held by a shared_ptr, because Read calls shared_from_this. Counting
// and linking come before the test of Stopping, since Close undoes both.
void Connection::Start() {
    host_.ConnectionOpened();
    loop_.Add(*this);
    boost::system::error_code error;
    socket_.set_option(tcp::no_delay(true), error);
    socket_.native_non_blocking(true, error);
    if (host_.Stopping) {  // the stop's round of the loop may have passed it by
        Close();
        return;
    }
    in_.resize(InitialBuffer);
    // A new connection must send its first request head within the headers timeout.
    phase_ = Phase::AwaitingRequest;
    SetDeadline(Clock::now() + Limits().HeadersTimeout);
    Read();
}

// A busy connection sees the cleared flag when its answer is out. If a head is still being read,
// Dispatch sets the flag anew and takes host_.Stopping into account there.
void Connection::CloseIfIdle() {
    if (phase_ == Phase::AwaitingRequest) Close();
    else keepAlive_ = false;
}

void Connection::Read() {
    // The unread bytes are in_[begin_, end_). With begin_ at 3000 and end_ at 4096, the last 1096
    // bytes move to the front and 3000 become free; the buffer grows only when there is nothing to
    // reclaim.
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
    // A read that had completed before Close ran may still be queued, so the phase is tested
    // before anything else.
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
    // What stays in the buffer after a complete body is the start of the next request, so only the
    // consumed part is skipped.
    begin_ += result.Consumed;
    if (result.State == RequestParser::Outcome::Complete) return true;
    if (end_ - begin_ > Limits().Parser.MaxHeaderBytes) {
        Close();
        return false;
    }
    if (begin_ == end_) begin_ = end_ = 0;
    // The deadline is set on entering the phase and not for each piece, so a body that trickles in
    // gains no time.
    if (phase_ != Phase::Draining) {
        phase_ = Phase::Draining;
        SetDeadline(Clock::now() + Limits().HeadersTimeout);
    }
    Read();
    return false;
}

void Connection::Process() {
    // Pipelined requests are answered one after another in this loop as long as each answer
    // goes out at once; an answer that has to wait continues in AfterAnswer.
    for (;;) {
        // A body that the last request left unread must be gone before Parse runs, or its bytes
        // would be taken for a request head.
        if (parser_.BodyPending() && !DrainBody()) return;
        if (begin_ == end_ && !parser_.InHead()) {
            if (host_.Stopping) {
                Close();
                return;
            }
            if (phase_ != Phase::AwaitingRequest) GoIdle();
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
            // As with a body, only the first incomplete piece sets the deadline: the whole head
            // has to arrive within one HeadersTimeout.
            if (phase_ != Phase::ReadingHead) {
                phase_ = Phase::ReadingHead;
                SetDeadline(Clock::now() + Limits().HeadersTimeout);
            }
            Read();
            return;
        }
        // On false the connection has closed or a handler will carry on with it, so this loop must
        // not touch it again.
        if (!Dispatch()) return;
        context_.File = FileHandle();
        context_.Complete();
        if (!keepAlive_ || host_.Stopping) {
            GracefulClose();
            return;
        }
    }
}

void Connection::GoIdle() {
    // Between requests a connection keeps only small buffers, whatever its last request needed.
    begin_ = end_ = 0;
    // Swapping with a new vector gives the memory back, whereas resize would keep the capacity.
    // The size must stay above zero, as Read doubles it to grow.
    if (in_.size() > InitialBuffer) std::vector<char>(InitialBuffer).swap(in_);
    if (head_.Headers.capacity() > 16) std::vector<RequestHeader>().swap(head_.Headers);
    context_.Reset();
    context_.ReleaseLargeBuffers();
    writer_.ReleaseLargeBuffers();
    phase_ = Phase::AwaitingRequest;
    SetDeadline(Clock::now() + Limits().KeepAliveTimeout);
}

bool Connection::Dispatch() {
    phase_ = Phase::Processing;
    ++requests_;
    context_.Reset();
    auto target = ParseRequestTarget(head_.Target);
    if (!target) {
        SendError(400);
        return false;
    }
    if (target->HasQuery) {
        context_.HasQuery = true;
        context_.RawQuery.assign(target->Query);  // a view into the target: before the swap below
    }
    // The swaps hand the strings over without copying. head_ is left with what the context held
    // before, so Method and Headers must be read from context_ from here on.
    context_.Method.swap(head_.Method);
    context_.Path = std::move(target->Path);
    context_.Headers.swap(head_.Headers);
    context_.ClientAddress = peer_;
    // The second request of connection 1 adds 0000000000001:00000002.
    AppendHex(context_.TraceIdentifier, id_, 13);
    context_.TraceIdentifier.push_back(':');
    AppendHex(context_.TraceIdentifier, requests_, 8);
    keepAlive_ = head_.KeepAlive && !host_.Stopping;

    const RouteMatch match = host_.Owner.Routes().Match(context_.Method, target->RawPath);
    try {
        host_.Owner.RunPipeline(context_, match);
    } catch (const std::exception& error) {
        // After a recovered error control falls through to Answer, which sends the 500; Recover
        // has emptied BlockingWork, so nothing is offloaded.
        if (!Recover(error.what(), false)) return false;
    } catch (...) {
        Recover("unknown exception", true);
        return false;
    }
    if (context_.BlockingWork && !context_.Aborted) {
        Offload();
        return false;
    }
    return Answer();
}

// An answer can only be replaced while HasStarted is false. Everything the failed stage may have
// set is cleared, so that no header, body or file of it goes out with the 500.
bool Connection::Recover(const char* what, bool unknown) {
    ReportError(what);
    if (unknown || context_.HasStarted) {
        Close();
        return false;
    }
    context_.Aborted = false;
    context_.Status = 500;
    context_.ResponseHeaders.clear();
    context_.Body.clear();
    context_.File = FileHandle();
    context_.BlockingWork = nullptr;
    return true;
}

void Connection::Offload() {
    auto work = std::move(context_.BlockingWork);
    context_.BlockingWork = nullptr;
    // This runs on a pool thread, so it uses nothing of the connection but its loop; the outcome
    // travels back by post. Exceptions become text here, because one that left the pool thread's
    // function would end the process.
    host_.Pool->Post([self = shared_from_this(), work = std::move(work)]() mutable {
        BlockingOutcome outcome;
        try {
            outcome.Result = work();
            if (!outcome.Result) outcome.Error = "the endpoint gave no result";
        } catch (const std::exception& error) {
            outcome.Error = error.what();
        } catch (...) {
            outcome.Error = "unknown exception";
            outcome.UnknownError = true;
        }
        // Fetched first, because the next statement moves self away and the order in which its
        // arguments are evaluated is unspecified.
        auto& io = self->loop_.Io();
        asio::post(io, [self = std::move(self), outcome = std::move(outcome)]() mutable {
            self->Resume(std::move(outcome));
        });
    });
}

void Connection::Resume(BlockingOutcome outcome) {
    if (phase_ == Phase::Closed) return;
    if (outcome.Error.empty()) {
        try {
            // Runs on the loop's thread because it works on context_; an exception here is handled
            // like one from the work itself.
            outcome.Result->Execute(context_);
        } catch (const std::exception& error) {
            outcome.Error = error.what();
        } catch (...) {
            outcome.Error = "unknown exception";
            outcome.UnknownError = true;
        }
    }
    if (!outcome.Error.empty() && !Recover(outcome.Error.c_str(), outcome.UnknownError)) return;
    if (Answer()) AfterAnswer();
}

bool Connection::Answer() {
    if (context_.Aborted) {
        Close();
        return false;
    }
    // Tested before a byte is written, while a plain 500 can still take the answer's place.
    if (!ResponseHeadersValid(context_)) {
        ReportError("an answer header is not valid HTTP");
        context_.Status = 500;
        context_.ResponseHeaders.clear();
        context_.Body.clear();
        context_.File = FileHandle();
    }
    const bool hasFile = static_cast<bool>(context_.File);
    const bool bodyless = StatusHasNoBody(context_.Status);
    // For HEAD the length stays that of the full body and only sendBody turns false: a body of
    // 1200 bytes gives 1200 to the head and nothing to send.
    const uint64_t length = bodyless ? 0 : hasFile ? context_.FileLength : context_.Body.size();
    const bool sendBody = !bodyless && context_.Method != "HEAD" && length > 0;
    auto& head = writer_.Head();
    head.clear();
    WriteResponseHead(head, context_, length, keepAlive_, head_.Minor == 0);
    // The file goes to the writer as a bare descriptor, so context_.File has to stay open until
    // the writer is done or the connection closes.
    if (sendBody && hasFile) writer_.Begin({}, context_.File.Get(), length);
    else writer_.Begin(sendBody ? std::string_view(context_.Body) : std::string_view(), -1, 0);
    phase_ = Phase::Writing;
    return Write();
}

bool Connection::Write() {
    if (phase_ == Phase::Closed) return false;
    switch (writer_.Continue()) {
        case ResponseWriter::Step::Done:
            return true;
        case ResponseWriter::Step::WaitWritable:
            // The deadline in force may be a distant one from an earlier phase. It is pulled
            // forward so that the rate is first checked when the grace ends.
            if (Limits().MinResponseRate > 0 && deadline_ > writer_.Started() + Limits().MinRateGrace)
                SetDeadline(writer_.Started() + Limits().MinRateGrace);
            socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](const boost::system::error_code& error) {
                if (error) self->Close();
                else if (self->Write()) self->AfterAnswer();
            });
            return false;
        case ResponseWriter::Step::Yield:
            // Posting the rest lets other handlers of this loop run before this answer goes on.
            asio::post(loop_.Io(), [self = shared_from_this()] {
                if (self->Write()) self->AfterAnswer();
            });
            return false;
        case ResponseWriter::Step::Failed:
            break;
    }
    Close();
    return false;
}

// Does for an answer finished in a handler what the loop in Process does for one that went out at
// once. Process does not call it, so a run of pipelined requests does not deepen the stack.
void Connection::AfterAnswer() {
    context_.File = FileHandle();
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
    // After a head that failed, the start of the next request is unknown. The flag also makes
    // AfterAnswer close the connection when this write has to wait.
    keepAlive_ = false;
    auto& head = writer_.Head();
    head.clear();
    WriteResponseHead(head, context_, 0, false, false);
    writer_.Begin({}, -1, 0);
    phase_ = Phase::Writing;
    if (Write()) GracefulClose();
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

// The phase is set before the rest, so a repeated call returns at the test and the count and list
// are undone once. With reset, a linger time of zero makes close drop the unsent bytes and reset
// the connection.
void Connection::Close(bool reset) {
    if (phase_ == Phase::Closed) return;
    phase_ = Phase::Closed;
    boost::system::error_code error;
    if (reset) socket_.set_option(asio::socket_base::linger(true, 0), error);
    socket_.close(error);
    timer_.cancel();
    context_.File = FileHandle();
    context_.Complete();  // aborted, failed or cut off: the answer ends here
    unlink();
    host_.ConnectionClosed();
}

// Keeps one current wait. With a wait armed for second 10, a deadline at second 130 is only
// stored, and OnTimer re-arms for it; one at second 5 re-arms now, and expires_at cancels the
// older wait.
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

// A wait that had already expired when it was replaced arrives without operation_aborted;
// comparing armedFor with armedFor_ sorts it out.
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
    const auto& limits = Limits();
    switch (phase_) {
        case Phase::ReadingHead:
            SendError(408);
            return;
        case Phase::Writing: {
            const auto started = writer_.Started();
            if (now < started + limits.MinRateGrace) {
                SetDeadline(started + limits.MinRateGrace);
                return;
            }
            // The rate is an average since the answer began: with a minimum of 240 bytes a second,
            // 10 seconds in, fewer than 2400 delivered bytes end the connection. Otherwise the
            // check repeats a second later.
            const double seconds = std::chrono::duration<double>(now - started).count();
            if (limits.MinResponseRate > 0 &&
                static_cast<double>(writer_.Delivered()) < limits.MinResponseRate * seconds) {
                Close(true);  // the reader is too slow: cut the answer off, and its queued bytes with it
                return;
            }
            SetDeadline(now + std::chrono::seconds(1));
            return;
        }
        case Phase::Processing:
            return;
        // A connection that is idle, draining or lingering owes no answer, so it closes without
        // one.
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
