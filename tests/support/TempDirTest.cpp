// The temporary folders of tests go with the test: on a failed assertion, at process exit for one held
// by a static, and never from under a parent because a forked child ended.
#include "tests/support/TempDir.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

namespace {

using orva::test::TempDir;
namespace fs = std::filesystem;

// The folder of a check that fails, kept to look at after it has gone.
fs::path failed;

void FailWithAFolder() {
    TempDir dir("orva-tempdir-test");
    failed = dir.path();
    fs::create_directories(dir / "a" / "b");
    std::ofstream(dir / "a" / "b" / "file") << "x";
    ASSERT_TRUE(false) << "a failed check";
}

TEST(TempDir, IsFreshAndGoesWithItsContentsEvenWhenACheckFails) {
    TempDir one("orva-tempdir-test"), two("orva-tempdir-test");
    ASSERT_FALSE(one.path().empty());
    EXPECT_TRUE(fs::is_directory(one.path()));
    EXPECT_TRUE(fs::is_empty(one.path()));
    EXPECT_NE(one.path(), two.path());
    EXPECT_EQ(one.path().parent_path(), fs::temp_directory_path());

    EXPECT_FATAL_FAILURE(FailWithAFolder(), "a failed check");
    ASSERT_FALSE(failed.empty());
    EXPECT_FALSE(fs::exists(failed));
}

TEST(TempDir, AMoveHandsTheFolderOverAndAForkedChildLeavesItAlone) {
    TempDir first("orva-tempdir-test");
    const fs::path path = first.path();
    {
        TempDir second(std::move(first));
        EXPECT_TRUE(first.path().empty());
        first = TempDir("orva-tempdir-test");
        const fs::path other = first.path();
        first = std::move(second);  // the folder it held goes
        EXPECT_FALSE(fs::exists(other));
    }
    EXPECT_TRUE(fs::exists(path)) << "the moved-from object removed the folder";

    // A child that copies the parent's objects and ends normally runs their destructors too.
    const pid_t child = ::fork();
    if (child == 0) {
        { TempDir copy(std::move(first)); }
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(fs::exists(path)) << "a child took its parent's folder";
    first.remove();
    EXPECT_FALSE(fs::exists(path));
}

TEST(TempDir, OneHeldByAStaticGoesWhenTheProcessExits) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        static TempDir held("orva-tempdir-test");
        std::ofstream(held / "file") << "x";
        const std::string path = held.str();
        if (::write(fds[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) ::_exit(1);
        std::exit(0);
    }
    ::close(fds[1]);
    std::string path;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) path.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_FALSE(path.empty());
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
