/*
 * Checks the local-disk storage driver on real files in a temporary working directory, along with
 * key normalisation, read-only opening and the registry of disks by name. The LocalDisk fixture
 * gives its tests a driver rooted below that directory, and they compare the driver's results with
 * what the file system itself shows. Permission failures are provoked in a forked child, because
 * root would pass the checks. The last test goes through the process-wide application object and
 * its default disk setting.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "../encryptAndDecrypt/temp_cwd.hpp"
#include "global/application.hpp"
#include "utils/storage/local/local.hpp"
#include "utils/storage/storage.hpp"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A bare name such as "f.txt" has no parent, so there is no directory to create. The temporary
// stream closes at once, so the data can be read by the next statement.
void Write(const fs::path& p, const std::string& data) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
}

// A failed read is recorded as a test failure and yields an empty string, so the caller's
// comparison still runs.
std::string ReadStream(zv::io::Reader& r) {
    auto all = zv::io::ReadAll(r);
    EXPECT_TRUE(all.ok());
    return all ? all.value() : "";
}

// A backslash becomes a slash; blanks and line breaks, including U+0085, U+2028 and U+2029, are
// dropped. Dots and doubled slashes stay, as cleaning a path is left to PathOf. The vertical-tab
// literal is split because the f after \x0b would be read as another hex digit.
TEST(NormalizeKey, SeparatorsBlanksAndLineBreaks) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\\b c\nd.png", "a/bcd.png"},
        {"a\tb", "a\tb"},  // a tab is kept
        {"../x//y/./z", "../x//y/./z"},
        {"/lead", "/lead"},
        {"v\x0b"
         "f\x0c"
         "r\r"
         "e",
         "vfre"},
        {"n\xc2\x85l\xe2\x80\xa8p\xe2\x80\xa9s", "nlps"},
        {"\xe3\x80\x80wide", "\xe3\x80\x80wide"},  // U+3000 is not touched
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
    };
    for (const auto& c : cases) EXPECT_EQ(storage::NormalizeKey(c.in), c.out) << c.in;
}

TEST(OpenAsReadOnly, FileInformationAndMissingFile) {
    testing_support::TempCwd cwd;
    Write("f.txt", "hello");
    auto opened = storage::OpenAsReadOnly("f.txt");
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened.value().info.size, 5);
    EXPECT_EQ(ReadStream(opened.value().file), "hello");

    // Here the directory is missing as well as the file, and the error is the same.
    auto missing = storage::OpenAsReadOnly("nope/f.txt");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), storage::FileNotFoundErr);
}

class LocalDisk : public ::testing::Test {
  protected:
    // cwd has to come first: members are initialised in the order of declaration, and the two
    // below call cwd.Dir().
    testing_support::TempCwd cwd;
    storage::local::Driver disk{{(cwd.Dir() / "root").string(), "http://127.0.0.1:8080/storage"}};
    fs::path root = cwd.Dir() / "root";
};

TEST_F(LocalDisk, PutCreatesDirectoriesAndTruncatesOnRewrite) {
    zv::io::StringReader first("first content, longer");
    ASSERT_TRUE(disk.Put("one/two/file.txt", first, 21).ok());
    EXPECT_EQ(Slurp(root / "one/two/file.txt"), "first content, longer");

    // The second content is shorter on purpose: without truncation the tail of the first would
    // remain behind it.
    zv::io::StringReader second("short");
    ASSERT_TRUE(disk.Put("one/two/file.txt", second, 5).ok());
    EXPECT_EQ(Slurp(root / "one/two/file.txt"), "short");

    // Keys are normalised before they become paths.
    zv::io::StringReader third("x");
    ASSERT_TRUE(disk.Put("one\\sp ace.txt", third, 1).ok());
    EXPECT_TRUE(fs::exists(root / "one/space.txt"));
}

TEST_F(LocalDisk, PutStreamsMoreThanOneBuffer) {
    // The 7 extra bytes leave a partial block at the end, so the last, shorter read is covered
    // too.
    std::string big(300 * 1024 + 7, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
    zv::io::StringReader r(big);
    ASSERT_TRUE(disk.Put("big.bin", r, static_cast<int64_t>(big.size())).ok());
    EXPECT_EQ(Slurp(root / "big.bin"), big);
    auto size = disk.Size("big.bin");
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(size.value(), static_cast<int64_t>(big.size()));
}

TEST_F(LocalDisk, PutFileGetCopyRename) {
    // The source is written below the root, where PutFile looks for it, and not in the working
    // directory.
    Write(root / "src/a.txt", "alpha");
    ASSERT_TRUE(disk.PutFile("dst/b.txt", "src/a.txt").ok());  // resolved under the root
    EXPECT_EQ(Slurp(root / "dst/b.txt"), "alpha");

    auto got = disk.Get("dst/b.txt");
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(ReadStream(*got.value()), "alpha");
    EXPECT_TRUE(got.value()->Close().ok());

    ASSERT_TRUE(disk.Copy("dst/b.txt", "c/d/e.txt").ok());
    EXPECT_EQ(Slurp(root / "c/d/e.txt"), "alpha");
    EXPECT_TRUE(fs::exists(root / "dst/b.txt"));

    ASSERT_TRUE(disk.Rename("c/d/e.txt", "moved/f.txt").ok());
    EXPECT_FALSE(fs::exists(root / "c/d/e.txt"));
    EXPECT_EQ(Slurp(root / "moved/f.txt"), "alpha");
}

TEST_F(LocalDisk, MissingKeys) {
    auto exists = disk.Exists("no/such.txt");
    ASSERT_TRUE(exists.ok());
    EXPECT_FALSE(exists.value());

    EXPECT_EQ(disk.Size("no/such.txt").error(), storage::FileNotFoundErr);
    EXPECT_EQ(disk.Delete("no/such.txt").error(), storage::FileNotFoundErr);
    EXPECT_EQ(disk.Get("no/such.txt").error(), storage::FileNotFoundErr);
    EXPECT_EQ(disk.Copy("no/such.txt", "x/y.txt").error(), storage::FileNotFoundErr);
    EXPECT_EQ(disk.PutFile("k.txt", "no/such.txt").error(), storage::FileNotFoundErr);

    // Rename must find the source missing before it makes the target's directories, and so must
    // Copy above; otherwise an empty "r" or "x" would be left behind.
    EXPECT_EQ(disk.Rename("no/such.txt", "r/s.txt").error(), storage::FileNotFoundErr);
    EXPECT_FALSE(fs::exists(root / "r"));  // nothing was created
    EXPECT_FALSE(fs::exists(root / "x"));
}

TEST_F(LocalDisk, ExistsSizeDelete) {
    Write(root / "k/file.txt", "12345");
    EXPECT_TRUE(disk.Exists("k/file.txt").value());
    EXPECT_EQ(disk.Size("k/file.txt").value(), 5);
    EXPECT_TRUE(disk.Delete("k/file.txt").ok());
    EXPECT_FALSE(disk.Exists("k/file.txt").value());
}

// Neither file exists, yet both URLs are built: the normalised key is simply put after the base
// URL and a slash.
TEST_F(LocalDisk, UrlNormalisesWithoutLookingAtTheFile) {
    EXPECT_EQ(disk.Url("public/a b.png"), "http://127.0.0.1:8080/storage/public/ab.png");
    EXPECT_EQ(disk.Url("x\\y"), "http://127.0.0.1:8080/storage/x/y");
}

TEST_F(LocalDisk, PathsAreJoinedAndCleaned) {
    // The doubled slash collapses, "." disappears and "c/.." cancels out, which leaves a/b/d.txt.
    // A relative root stays relative and loses only its leading "./".
    EXPECT_EQ(disk.PathOf("a//b/./c/../d.txt"), (root / "a/b/d.txt").string());
    storage::local::Driver relative({"./storage/app", ""});
    EXPECT_EQ(relative.PathOf("public/x.png"), "storage/app/public/x.png");
}

TEST_F(LocalDisk, OtherErrorsPassThrough) {
    // With a regular file in the middle of the path the system reports "not a directory", which
    // must not be mapped to either of the two storage errors.
    Write(root / "file", "x");
    // A path through a regular file is neither missing nor refused.
    auto exists = disk.Exists("file/inner");
    ASSERT_FALSE(exists.ok());
    EXPECT_NE(exists.error(), storage::FileNotFoundErr);
    EXPECT_NE(exists.error(), storage::FileNoPermissionErr);
    zv::io::StringReader r("y");
    auto put = disk.Put("file/inner/k", r, 1);
    ASSERT_FALSE(put.ok());
    EXPECT_NE(put.error(), storage::FileNoPermissionErr);
}

// Runs body in a child process under an unprivileged user (root passes every permission
// check); the child's exit status is the number of failed expectations.
int AsNobody(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // The group is changed first, because after setuid the process may no longer change it.
        // _exit ends the child without running the parent's destructors and test teardown a second
        // time. A child that did not start as root keeps its user.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 100 and 101 stand for a failed change of user and a child that did not exit normally. Both
    // lie above the seven failures the body can count.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST_F(LocalDisk, RefusedAccessGivesPermissionDenied) {
    // The child must be able to pass through the temporary directory, or it would be refused
    // before reaching the cases under test.
    fs::permissions(cwd.Dir(), fs::perms::owner_all | fs::perms::group_exec |
                                   fs::perms::group_read | fs::perms::others_exec |
                                   fs::perms::others_read);
    Write(root / "open/a.txt", "alpha");
    Write(root / "locked/b.txt", "beta");
    Write(root / "readonly/c.txt", "gamma");
    fs::permissions(root, fs::perms::all);
    fs::permissions(root / "open", fs::perms::all);
    fs::permissions(root / "open/a.txt", fs::perms::all);
    fs::permissions(root / "locked", fs::perms::owner_all);
    fs::permissions(root / "readonly", fs::perms::owner_read | fs::perms::owner_exec |
                                           fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
    // Without root the child runs as the owner of these directories, so the owner's own rights
    // must be taken away to get a refusal.
    if (::geteuid() != 0) {
        fs::permissions(root / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
        fs::permissions(root / "locked", fs::perms::none);
    }
    const auto& d = disk;
    int failures = AsNobody([&d] {
        const auto denied = storage::FileNoPermissionErr;
        // Expectations failing in the child would not reach the parent, so failures are counted
        // and returned as the exit status. A call adds 1 if it succeeded or gave another error;
        // error() is read only after ok() was false.
        int bad = 0;
        auto ex = d.Exists("locked/b.txt");
        bad += ex.ok() || ex.error() != denied;
        auto sz = d.Size("locked/b.txt");
        bad += sz.ok() || sz.error() != denied;
        auto got = d.Get("locked/b.txt");
        bad += got.ok() || got.error() != denied;
        zv::io::StringReader r("x");
        auto put = d.Put("readonly/new.txt", r, 1);
        bad += put.ok() || put.error() != denied;
        // The source can be read here, so the refusal comes from the target directory.
        auto copy = d.Copy("open/a.txt", "readonly/copy.txt");
        bad += copy.ok() || copy.error() != denied;
        // Removing a file needs write permission on its directory, not on the file.
        auto del = d.Delete("readonly/c.txt");
        bad += del.ok() || del.error() != denied;
        auto ren = d.Rename("locked/b.txt", "open/moved.txt");
        bad += ren.ok() || ren.error() != denied;
        return bad;
    });
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(fs::exists(root / "readonly/c.txt"));
    EXPECT_FALSE(fs::exists(root / "open/moved.txt"));
    // Gives the owner full rights again, so that the directories and their files can be removed.
    fs::permissions(root / "readonly", fs::perms::owner_all);
    fs::permissions(root / "locked", fs::perms::owner_all);
}

TEST(Disk, RegistryAndDefaultDisk) {
    storage::local::Init({"./storage/app", "http://127.0.0.1:8080/storage"});
    auto& app = global::App();
    // The default is a disk name that Disk() looks up when it is called without one, so changing
    // it takes effect on the next call.
    app.Config.Storage.Default.store("local");
    auto disk = app.Disk();
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk.get(), storage::local::Instance().get());
    EXPECT_EQ(disk->Url("k"), "http://127.0.0.1:8080/storage/k");

    try {
        app.Disk("free\"img");
        FAIL() << "an unknown disk must throw";
    } catch (const std::runtime_error& e) {
        // The name is quoted in the message, so a quote inside it appears with a backslash before
        // it.
        EXPECT_STREQ(e.what(), "storage: Unknown disk \"free\\\"img\"");
    }
    // The same unknown name throws from app.Disk() but comes back as an error value from
    // storage::Disk.
    app.Config.Storage.Default.store("freeimg");
    EXPECT_THROW(app.Disk(), std::runtime_error);
    EXPECT_EQ(storage::Disk("freeimg").error().what(), "storage: Unknown disk \"freeimg\"");
    // The application object outlives this test, so the default is emptied for whatever runs next.
    app.Config.Storage.Default.store("");
}

}  // namespace
