/*
 * Checks the names and numbers that threads report about themselves. Since both belong to the
 * calling thread, most checks start a short-lived thread, read the values there and compare them
 * after the join.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <thread>

#include "logging/ThreadExtension.hpp"

namespace Valdrome::Utilities::ThreadExtension {
namespace {

// The join comes before name is read, so the write on the other thread is complete and needs no
// lock.
template <typename Body>
std::string OnThread(Body body) {
    std::string name;
    std::thread([&] { name = body(); }).join();
    return name;
}

TEST(ThreadExtensionTest, NamesWorkersNamedAndUnnamedThreads) {
    // Name and number must be read on the same thread; the result looks like "Worker 7|7".
    const std::string worker = OnThread([] {
        MarkAsWorker();
        return GetName() + "|" + std::to_string(ThreadNumber());
    });
    const auto bar = worker.find('|');
    EXPECT_EQ(worker.substr(0, bar), "Worker " + worker.substr(bar + 1));

    EXPECT_EQ(OnThread([] {
        pthread_setname_np(pthread_self(), "Flusher");
        return GetName();
    }), "Flusher");

    // An unnamed thread carries the process's name on Linux; that counts as no name.
    const std::string unnamed = OnThread([] { return GetName() + "|" + std::to_string(ThreadNumber()); });
    EXPECT_EQ(unnamed.substr(0, unnamed.find('|')), unnamed.substr(unnamed.find('|') + 1));
}

TEST(ThreadExtensionTest, NumbersAreSmallDistinctAndStable) {
    const int mine = ThreadNumber();
    EXPECT_EQ(ThreadNumber(), mine);
    // Holds even if threads of an earlier test asked for their numbers first.
    EXPECT_EQ(ThreadNumber(), 1) << "the main thread is thread 1";
    int other = 0;
    std::thread([&] { other = ThreadNumber(); }).join();
    EXPECT_GT(other, 0);
    EXPECT_NE(other, mine);
}

TEST(ThreadExtensionTest, MarkingIsPerThread) {
    std::thread([] { MarkAsWorker(); }).join();
    EXPECT_EQ(GetName().rfind("Worker ", 0), std::string::npos);
}

}  // namespace
}  // namespace Valdrome::Utilities::ThreadExtension
