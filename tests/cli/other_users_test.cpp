// SPDX-License-Identifier: GPL-3.0-or-later
// Another account on the same machine, with write access to a shared folder such as /tmp, must
// not be able to turn the program's files against its user.
#include "CliHarness.h"

#include "cli/AtomicFile.h"
#include "cli/CliError.h"
#include "crypto/container.h"
#include "PackContainer.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <fstream>

namespace zelmarin::cli::test {
namespace {

#ifndef _WIN32

constexpr uid_t kOtherUser = 65533;  // someone else's account; a number is all the kernel needs

fs::path writeFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t modeOf(const fs::path& path)
{
    struct stat info{};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class OtherUsers : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "only root can act as a second account here (tests create files as another uid)";
        runAsUnprivilegedUser();
        victim = runningUser();
    }

    // A folder like /tmp: sticky, and everyone may write in it.
    fs::path sharedFolder()
    {
        const fs::path shared = folder("shared");
        EXPECT_EQ(::chmod(shared.c_str(), 01777), 0);
        return shared;
    }

    // A file of the user's own, made as root and handed over.
    fs::path ownFile(const std::string& name, std::string_view bytes)
    {
        const fs::path path = write(name, bytes);
        EXPECT_EQ(::chown(path.c_str(), victim, victim), 0);
        EXPECT_EQ(::chown(path.parent_path().c_str(), victim, victim), 0);
        return path;
    }

    // A link at `link` to `target`, owned by `owner`, as if that user had made it.
    static void plantLink(const fs::path& target, const fs::path& link, uid_t owner)
    {
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
    }

    uid_t victim = 0;
};

TEST_F(OtherUsers, ALinkInASharedFolderIsFollowedOnlyWhenItsOwnerMayBeTrusted)
{
    const fs::path shared = sharedFolder();
    ownFile("m.txt", "secret");
    const struct {
        const char* label;
        uid_t owner;
        bool followed;
    } cases[] = {
        {"planted by another user", kOtherUser, false},
        {"the user's own", 0, true},       // 0: the victim, filled in below
        {"the folder owner's", 0, true},   // root owns the shared folder
    };
    for (int i = 0; i < 3; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.label);
        const fs::path target = ownFile("home" + std::to_string(i) + "/.bashrc", "mine");
        const fs::path link = shared / ("x" + std::to_string(i));
        plantLink(target, link, i == 1 ? victim : c.owner);
        const CliResult result = run({"encrypt", "--message", "m.txt", "-o", "shared/x" + std::to_string(i)});
        if (c.followed) {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_NE(read(target), "mine");
            EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
        } else {
            EXPECT_EQ(result.status, 1) << result.err;
            EXPECT_NE(result.err.find("refusing to follow the link"), std::string::npos) << result.err;
            EXPECT_EQ(read(target), "mine");
        }
    }
}

TEST_F(OtherUsers, AnOutputFolderPlantedAsALinkIsRefused)
{
    const fs::path shared = sharedFolder();
    const fs::path home = folder("home");
    ASSERT_EQ(::chown(home.c_str(), victim, victim), 0);
    plantLink(home, shared / "d", kOtherUser);
    const std::vector<ContainerFile> files = {{"authorized_keys", bytesOf("key")}};
    write("in.zlm", textOf(encipher(PackContainer(bytesOf("text"), files))));
    const CliResult result = run({"decrypt", "--output-dir", "shared/d", "in.zlm"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("refusing to follow the link"), std::string::npos) << result.err;
    EXPECT_TRUE(listFiles(home).empty());
}

#endif

// Where the file system cannot make unnamed files, the temporary files have names: those names
// are checked before they are used, and what a killed run left is removed by the next one.
class NamedTemporaryFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        AtomicFile::useNamedFilesOnly(true);
        dir = fs::temp_directory_path() / ("zelmarin-named-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::create_directory(dir);
    }
    void TearDown() override
    {
        AtomicFile::useNamedFilesOnly(false);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::set<std::string> temporaryNames() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().starts_with(".zelmarin-"))
                names.insert(entry.path().filename().string());
        return names;
    }

    fs::path dir;
};

#ifndef _WIN32

TEST_F(NamedTemporaryFiles, ATemporaryFileSwappedForALinkIsNeitherChangedThroughNorMovedIntoPlace)
{
    const fs::path victim = writeFile(dir / "victim", "mine");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    writeFile(dir / "out.asc", "old");
    ASSERT_EQ(::chmod((dir / "out.asc").c_str(), 0644), 0);

    AtomicFile file(dir / "out.asc", AtomicFile::NewFileMode::FollowUmask);
    file.write(std::span(reinterpret_cast<const std::uint8_t*>("new"), 3));
    const std::set<std::string> names = temporaryNames();
    ASSERT_EQ(names.size(), 1u);
    // Someone who may write in the folder swaps the temporary file for a link.
    fs::remove(dir / *names.begin());
    fs::create_symlink(victim, dir / *names.begin());

    EXPECT_THROW(file.commit(true), CliError);
    EXPECT_EQ(modeOf(victim), 0600u) << "no mode was set through the link";
    EXPECT_EQ(readFile(victim), "mine");
    EXPECT_FALSE(fs::is_symlink(dir / "out.asc"));
    EXPECT_EQ(readFile(dir / "out.asc"), "old");
}

TEST_F(NamedTemporaryFiles, AMessageOfMoreFilesThanDescriptorsIsWritten)
{
    // Finished files let their descriptors go: a child with room for 256 writes 600.
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit few{256, 256};
        ::setrlimit(RLIMIT_NOFILE, &few);
        auto folder = std::make_shared<const Folder>(dir);
        std::vector<std::unique_ptr<AtomicFile>> files;
        try {
            for (int i = 0; i < 600; ++i) {
                files.push_back(std::make_unique<AtomicFile>(folder, "f" + std::to_string(i)));
                files.back()->write(std::span(reinterpret_cast<const std::uint8_t*>("abc"), 3));
                files.back()->close();
            }
            for (const auto& file : files)
                file->commit(false);
        } catch (const CliError&) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not write every file";
    EXPECT_TRUE(temporaryNames().empty());
    EXPECT_EQ(readFile(dir / "f599"), "abc");
}

TEST_F(NamedTemporaryFiles, ALaterRunRemovesOnlyWhatEndedRunsOfThisUserLeft)
{
    // A run killed while it wrote.
    const pid_t child = ::fork();
    if (child == 0) {
        AtomicFile file(dir / "a.txt");
        file.write(std::span(reinterpret_cast<const std::uint8_t*>("secret"), 6));
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::set<std::string> left = temporaryNames();
    ASSERT_EQ(left.size(), 1u) << "the killed run left its file";
    const std::string leftName = *left.begin();

    // A link and a file of another user, named alike, and a run still going (this one): making
    // its file is when a run looks for leftovers in a folder (once), and a second look changes
    // nothing.
    const std::string linkName = leftName.substr(0, leftName.size() - 4) + "0.tmp";
    fs::create_symlink(dir / "b.txt", dir / linkName);
    std::string othersName;
    if (::geteuid() == 0) {
        othersName = leftName.substr(0, leftName.size() - 4) + "1.tmp";
        writeFile(dir / othersName, "theirs");
        ASSERT_EQ(::chown((dir / othersName).c_str(), kOtherUser, kOtherUser), 0);
    }
    AtomicFile ours(dir / "b.txt");
    // A run that is still going may have grown since it named its file: only its start counts.
    const std::vector<char> grown(std::size_t(64) << 20);
    removeLeftoverTemporaryFiles(Folder(dir));

    const std::set<std::string> names = temporaryNames();
    EXPECT_FALSE(names.contains(leftName)) << "the killed run's file is still there";
    EXPECT_TRUE(names.contains(linkName));
    if (!othersName.empty()) {
        EXPECT_TRUE(names.contains(othersName));
    }
    EXPECT_EQ(names.size(), othersName.empty() ? 2u : 3u) << "this run's own file stays";
    EXPECT_TRUE(fs::is_symlink(dir / linkName));
}

#endif

} // namespace
} // namespace zelmarin::cli::test
