/*
 * Watches one folder with inotify and reports created, deleted and renamed files through handlers
 * on its own thread. The constructor already registers the watch, so events queue up in the kernel
 * until Start runs the loop. The loop joins the two halves of a rename by their cookie and holds
 * back a lone first half for a short time. The destructor wakes the loop through an eventfd and
 * waits for it to end.
 */
#include "cache/FolderWatcher.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace Valdrome::Caches {

namespace {

// The kernel queues both halves of a rename within the folder back to back while it holds
// the folder's lock; a read can still end between them, so a lone first half waits this long
// for its partner before it counts as a move out of the folder.
constexpr int PartnerWaitMilliseconds = 50;

// The first half of a rename: the old name, and the cookie that the second half must carry to
// belong to it.
struct PendingMove {
    uint32_t Cookie;
    std::string Name;
};

}  // namespace

FolderWatcher::FolderWatcher(const std::string& folder, Handlers handlers) : handlers_(std::move(handlers)) {
    inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_ < 0) throw std::runtime_error(std::string("Cannot watch the served folder: ") + std::strerror(errno));
    // inotify reports only entries directly in this folder, so an event's name is already the path
    // relative to it.
    const uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
    if (inotify_add_watch(inotify_, folder.c_str(), mask) < 0) {
        // Saved before close, which may change errno.
        const int error = errno;
        close(inotify_);
        throw std::runtime_error("Cannot watch the served folder '" + folder + "': " + std::strerror(error));
    }
    stop_ = eventfd(0, EFD_CLOEXEC);
    if (stop_ < 0) {
        close(inotify_);
        throw std::runtime_error(std::string("Cannot watch the served folder: ") + std::strerror(errno));
    }
}

FolderWatcher::~FolderWatcher() {
    // Without a call to Start there is no thread to stop. Otherwise the write makes stop_
    // readable, which ends even a poll without a timeout; the descriptors are closed only after
    // the join because the loop still uses them.
    if (thread_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = write(stop_, &one, sizeof one);
        thread_.join();
    }
    close(stop_);
    close(inotify_);
}

void FolderWatcher::Start() {
    // To be called at most once: assigning to a std::thread that is still joinable terminates the
    // program.
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "FolderWatcher");
        Run();
    });
}

void FolderWatcher::Run() {
    alignas(inotify_event) char buffer[64 * 1024];
    std::optional<PendingMove> pending;
    const auto flushPending = [&] {
        if (!pending) return;
        // The name is taken and pending emptied before the handler runs, so a handler that throws
        // cannot cause the same deletion to be reported again.
        const std::string name = std::move(pending->Name);
        pending.reset();
        try {
            handlers_.Deleted(name);
        } catch (...) {
        }
    };
    for (;;) {
        pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
        // Waits without limit unless a first half is pending, so a result of zero below means that
        // its partner did not come in time.
        const int ready = poll(fds, 2, pending ? PartnerWaitMilliseconds : -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (fds[1].revents & POLLIN)) return;
        if (ready == 0) {
            flushPending();
            continue;
        }
        const ssize_t length = read(inotify_, buffer, sizeof buffer);
        if (length <= 0) continue;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // The position moves on before any continue can skip the rest. The len field includes
            // the padding after the name: a 16-byte header with len 16 advances by 32.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const bool isPartner = pending && (event->mask & IN_MOVED_TO) && event->cookie == pending->Cookie;
            // Any other event settles the pending move as a deletion first, which keeps the
            // handlers in the kernel's order.
            if (!isPartner) flushPending();
            // Folders, queue overflows and the end of the watch are passed over, as are events
            // about the watched folder itself, which carry no name.
            if (event->mask & (IN_ISDIR | IN_Q_OVERFLOW | IN_IGNORED) || event->len == 0) continue;
            std::string name(event->name);
            try {
                if (event->mask & IN_CREATE) {
                    handlers_.Created(name);
                } else if (event->mask & IN_DELETE) {
                    handlers_.Deleted(name);
                } else if (event->mask & IN_MOVED_FROM) {
                    pending = PendingMove{event->cookie, std::move(name)};
                } else if (isPartner) {
                    const std::string from = std::move(pending->Name);
                    pending.reset();
                    handlers_.Renamed(from, name);
                } else if (event->mask & IN_MOVED_TO) {
                    // A second half without its first is a file moved in from outside the folder,
                    // so it counts as new.
                    handlers_.Created(name);
                }
            } catch (...) {
                // An event that cannot be applied is lost, like an overflowed one.
            }
        }
    }
}

}  // namespace Valdrome::Caches
