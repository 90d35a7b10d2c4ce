/*
 * Checks ReadWholeFile on regular files, on a pipe, which has no size to ask for, and on a
 * directory, whose read fails. The function returns 0 or an errno value and replaces what the
 * string held before.
 */
#include "platform/fs/ReadWholeFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <gtest/gtest.h>

#include "platform/fs/UniqueFd.hpp"

namespace Valdrome::Platform {
namespace {

// An unnamed file of its own, holding content.
UniqueFd FileHolding(const std::string& content) {
    std::FILE* file = std::tmpfile();
    if (!file) throw std::runtime_error("tmpfile failed");
    // The duplicate keeps the file alive after fclose, although tmpfile's name is already gone or
    // goes with the stream.
    UniqueFd fd(::dup(::fileno(file)));
    std::fclose(file);
    // Writing leaves the offset at the end, so it is set back to the start below; a reader would
    // otherwise find nothing.
    if (::write(fd.Get(), content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        throw std::runtime_error("write failed");
    ::lseek(fd.Get(), 0, SEEK_SET);
    return fd;
}

std::string Pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i * 7 % 26);
    return text;
}

TEST(ReadWholeFileTest, ReadsEveryByteWhateverTheSize) {
    // The sizes lie on, just below and just above 4096, and then far beyond it.
    for (const std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 100'000u}) {
        const std::string content = Pattern(size);
        const UniqueFd file = FileHolding(content);
        std::string read = "old";
        ASSERT_EQ(ReadWholeFile(file.Get(), read), 0) << size;
        EXPECT_EQ(read, content) << size;
    }
}

TEST(ReadWholeFileTest, ReadsAStreamWithoutASizeToItsEnd) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd reader(ends[0]), writer(ends[1]);
    const std::string content = Pattern(10'000);  // within the pipe's buffer, so no second thread
    ASSERT_EQ(::write(writer.Get(), content.data(), content.size()), static_cast<ssize_t>(content.size()));
    // Closes the only write end; without this the reader would wait for more bytes forever.
    writer = UniqueFd();
    std::string read;
    ASSERT_EQ(ReadWholeFile(reader.Get(), read), 0);
    EXPECT_EQ(read, content);
}

TEST(ReadWholeFileTest, AFailedReadGivesItsErrorAndNothing) {
    const UniqueFd folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    std::string read = "old";
    EXPECT_EQ(ReadWholeFile(folder.Get(), read), EISDIR);
    EXPECT_EQ(read, "");
}

}  // namespace
}  // namespace Valdrome::Platform
