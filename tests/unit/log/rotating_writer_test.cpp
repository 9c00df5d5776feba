/*
 * Runs RotatingWriter against real files in a temporary folder. A write that would push the live
 * file past its size limit first moves that file to a backup named by time, and backups may then
 * be compressed or removed by count or age. Most tests write a few lines, call WaitIdle and then
 * compare the backups and the live file with the expected bytes. WaitIdle has to come before
 * backups are inspected, as work on them can continue after Write returns.
 */
#include "platform/log/rotating_writer.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using zv::log::RotatingWriter;

namespace {

// Owns a fresh folder and deletes it with its contents on destruction. Declare it before the
// writer: locals are destroyed in reverse order, so the writer is gone before its folder is.
class TempDir {
  public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "zv-rotate-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer, and tmpl holds the real name afterwards.
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports failure without throwing, which matters in a destructor.
        fs::remove_all(dir_, ec);
    }
    // A copy would delete the same folder when it is destroyed, possibly while the first object is
    // still in use.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& Path() const { return dir_; }

  private:
    fs::path dir_;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// gzread also passes plain files through unchanged, so matching content alone does not prove
// compression; the test checks the .gz extension too. The read loop ends on 0 at the end and on a
// negative error code, so a damaged file gives shortened text.
std::string Gunzip(const fs::path& p) {
    std::unique_ptr<gzFile_s, int (*)(gzFile)> in(gzopen(p.c_str(), "rb"), gzclose);
    if (!in) return "<cannot open>";
    std::string out;
    char buf[4096];
    int n;
    while ((n = gzread(in.get(), buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

// Backups of "app.log" in the folder, oldest first (their names sort by time).
std::vector<fs::path> Backups(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        // The prefix leaves out the live app.log but takes in compressed backups and also names
        // without a time, such as app-notatime.log.
        if (name.rfind("app-", 0) == 0) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A zero for maxBackups or maxAgeDays means no limit: the rapid rotation test passes zeros and
// expects each backup to survive.
RotatingWriter::Options Opts(const fs::path& dir, int64_t maxSize, int maxBackups = 0,
                             int maxAgeDays = 0, bool compress = false) {
    return {(dir / "app.log").string(), maxSize, maxBackups, maxAgeDays, compress};
}

constexpr int64_t kJan31 = 1706688902LL * 1000;  // 2024-01-31T08:15:02Z

}  // namespace

// The time goes in front of the last extension only, so app.log.txt keeps app.log as its stem. A
// path without a folder gets "./" and a name without an extension ends with the milliseconds,
// which are padded to three digits.
TEST(RotatingWriter, BackupNameCarriesUtcTimeWithMilliseconds) {
    struct Case {
        std::string path;
        int64_t millis;
        std::string want;
    };
    const Case cases[] = {
        {"./storage/logs/app.log", kJan31 + 123, "./storage/logs/app-2024-01-31T08-15-02.123.log"},
        {"/var/log/zv/sql.log", kJan31 + 5, "/var/log/zv/sql-2024-01-31T08-15-02.005.log"},
        {"logs/app", kJan31, "logs/app-2024-01-31T08-15-02.000"},
        {"app.log.txt", kJan31 + 999, "./app.log-2024-01-31T08-15-02.999.txt"},
        {"x/app.log", 0, "x/app-1970-01-01T00-00-00.000.log"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RotatingWriter::BackupName(c.path, c.millis), c.want) << c.path;
    }
}

TEST(RotatingWriter, RotatesOnlyWhenTheNextWriteWouldExceedTheLimit) {
    TempDir dir;
    RotatingWriter w(Opts(dir.Path(), 100));
    ASSERT_TRUE(w.Write(std::string(60, 'a')).ok());
    ASSERT_TRUE(w.Write(std::string(40, 'b')).ok());  // exactly the limit: same file
    EXPECT_TRUE(Backups(dir.Path()).empty());
    // 60 + 40 bytes fill the file exactly; one more would make 101, so the full file is moved
    // aside and "c" starts a new one.
    ASSERT_TRUE(w.Write("c").ok());
    w.WaitIdle();
    auto backups = Backups(dir.Path());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(ReadFile(backups[0]), std::string(60, 'a') + std::string(40, 'b'));
    EXPECT_EQ(ReadFile(dir.Path() / "app.log"), "c");
    std::string name = backups[0].filename().string();
    // app-YYYY-MM-DDTHH-MM-SS.mmm.log
    ASSERT_EQ(name.size(), std::string("app-2024-01-31T08-15-02.123.log").size()) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".log");
}

TEST(RotatingWriter, ContinuesAnExistingFileAndCountsItsSize) {
    TempDir dir;
    // The temporary stream is closed at the end of this statement, so the 90 bytes are on disk
    // before the writer opens the file. Ten more reach the limit and the "z" rotates.
    std::ofstream(dir.Path() / "app.log") << std::string(90, 'x');
    RotatingWriter w(Opts(dir.Path(), 100));
    ASSERT_TRUE(w.Write(std::string(10, 'y')).ok());
    EXPECT_TRUE(Backups(dir.Path()).empty());
    ASSERT_TRUE(w.Write("z").ok());
    w.WaitIdle();
    ASSERT_EQ(Backups(dir.Path()).size(), 1u);
    EXPECT_EQ(ReadFile(Backups(dir.Path())[0]), std::string(90, 'x') + std::string(10, 'y'));
}

TEST(RotatingWriter, WriteLargerThanTheLimitFailsAndWritesNothing) {
    TempDir dir;
    RotatingWriter w(Opts(dir.Path(), 10));
    ASSERT_TRUE(w.Write("12345").ok());
    // Eleven bytes would not fit even into an empty file of limit 10. The write is refused without
    // rotating, so the five bytes stay in the live file.
    EXPECT_FALSE(w.Write(std::string(11, 'x')).ok());
    EXPECT_EQ(ReadFile(dir.Path() / "app.log"), "12345");
    EXPECT_TRUE(Backups(dir.Path()).empty());
}

TEST(RotatingWriter, CreatesMissingFolders) {
    TempDir dir;
    // Neither folder a nor b exists yet.
    RotatingWriter w({(dir.Path() / "a" / "b" / "app.log").string(), 100, 0, 0, false});
    ASSERT_TRUE(w.Write("line\n").ok());
    EXPECT_EQ(ReadFile(dir.Path() / "a" / "b" / "app.log"), "line\n");
}

TEST(RotatingWriter, BackupsAreCompressedInTheBackground) {
    TempDir dir;
    RotatingWriter w(Opts(dir.Path(), 20, 0, 0, true));
    ASSERT_TRUE(w.Write("first file content\n").ok());
    // The first text is 19 bytes and this one 12, together 31 against a limit of 20, so the file
    // rotates. The third, 11 bytes, does the same with 12 + 11 = 23.
    ASSERT_TRUE(w.Write("second file\n").ok());
    // Puts the two rotations in different milliseconds, so the backup names sort in the order of
    // writing.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    ASSERT_TRUE(w.Write("third file\n").ok());
    w.WaitIdle();
    auto backups = Backups(dir.Path());
    ASSERT_EQ(backups.size(), 2u);
    for (const auto& b : backups) EXPECT_EQ(b.extension(), ".gz") << b;
    EXPECT_EQ(Gunzip(backups[0]), "first file content\n");
    EXPECT_EQ(Gunzip(backups[1]), "second file\n");
    // The last seven characters show that .gz is added after the whole backup name and does not
    // replace .log.
    EXPECT_EQ(backups[0].filename().string().substr(backups[0].filename().string().size() - 7),
              ".log.gz");
    EXPECT_EQ(ReadFile(dir.Path() / "app.log"), "third file\n");
}

TEST(RotatingWriter, KeepsTheNewestMaxBackups) {
    TempDir dir;
    RotatingWriter w(Opts(dir.Path(), 10, 2));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(w.Write("file-" + std::to_string(i) + "\n").ok());  // 7 bytes: one per file
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    // Two 7-byte lines do not fit into 10 bytes, so five writes leave four backups, file-0 to
    // file-3, and file-4 live. With a limit of two, file-0 and file-1 go.
    w.WaitIdle();
    auto backups = Backups(dir.Path());
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(ReadFile(backups[0]), "file-2\n");
    EXPECT_EQ(ReadFile(backups[1]), "file-3\n");
    EXPECT_EQ(ReadFile(dir.Path() / "app.log"), "file-4\n");
}

TEST(RotatingWriter, RemovesBackupsOlderThanMaxAgeAndLeavesOtherFiles) {
    TempDir dir;
    using namespace std::chrono;
    int64_t now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const int64_t day = 86400000;
    std::string path = (dir.Path() / "app.log").string();
    // The age must be read from the name: the three files are created just now, so their
    // modification times would make none of them old. Against 28 days, 40 and 30 are removed and
    // 10 stays.
    std::string old = RotatingWriter::BackupName(path, now - 40 * day);
    std::string oldGz = RotatingWriter::BackupName(path, now - 30 * day) + ".gz";
    std::string recent = RotatingWriter::BackupName(path, now - 10 * day);
    for (const auto& f : {old, oldGz, recent}) std::ofstream(f) << "old\n";
    // Neither this file nor the next is a backup of app.log: one has no time after the prefix, the
    // other has a different stem. Cleaning must leave both.
    std::ofstream(dir.Path() / "app-notatime.log") << "keep\n";
    std::ofstream(dir.Path() / "other-2024-01-31T08-15-02.123.log") << "keep\n";

    RotatingWriter w(Opts(dir.Path(), 10, 0, 28));
    ASSERT_TRUE(w.Write("12345678\n").ok());
    // 9 + 7 bytes exceed 10, so this write rotates and adds one new backup.
    ASSERT_TRUE(w.Write("rotate\n").ok());
    w.WaitIdle();
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(oldGz));
    EXPECT_TRUE(fs::exists(recent));
    EXPECT_TRUE(fs::exists(dir.Path() / "app-notatime.log"));
    EXPECT_TRUE(fs::exists(dir.Path() / "other-2024-01-31T08-15-02.123.log"));
    auto backups = Backups(dir.Path());
    EXPECT_EQ(backups.size(), 3u);  // recent, the new backup, app-notatime.log
}

TEST(RotatingWriter, MaxBackupsCountsExistingCompressedBackups) {
    TempDir dir;
    std::string path = (dir.Path() / "app.log").string();
    std::string older = RotatingWriter::BackupName(path, kJan31) + ".gz";
    std::string newer = RotatingWriter::BackupName(path, kJan31 + 1000) + ".gz";
    // The content is no valid gzip data; the backups are counted by name, and the test only asks
    // whether they exist.
    for (const auto& f : {older, newer}) std::ofstream(f) << "x";
    RotatingWriter w(Opts(dir.Path(), 10, 2, 0, true));
    ASSERT_TRUE(w.Write("123456789\n").ok());
    ASSERT_TRUE(w.Write("next\n").ok());
    w.WaitIdle();
    // The two existing files and the new backup make three for a limit of two, so the oldest goes.
    // The new one carries the current time and sorts after the 2024 name, hence index 1 below.
    EXPECT_FALSE(fs::exists(older));
    EXPECT_TRUE(fs::exists(newer));
    auto backups = Backups(dir.Path());
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(Gunzip(backups[1]), "123456789\n");
}

// Rotations that follow each other within one millisecond must not overwrite a backup.
TEST(RotatingWriter, RapidRotationsLoseNothing) {
    TempDir dir;
    // Each line is 7 bytes, so with a limit of 8 each write after the first rotates: 50 writes
    // give 49 backups and the live file.
    RotatingWriter w(Opts(dir.Path(), 8));
    std::string expected;
    for (int i = 0; i < 50; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "l%05d\n", i);
        expected += line;
        ASSERT_TRUE(w.Write(line).ok());
    }
    w.WaitIdle();
    std::string all;
    // Joining in name order gives the expected text only if names made in the same millisecond are
    // distinct and also sort in the order of writing.
    for (const auto& b : Backups(dir.Path())) all += ReadFile(b);
    all += ReadFile(dir.Path() / "app.log");
    EXPECT_EQ(all, expected);
}

TEST(RotatingWriter, ConcurrentWritersProduceWholeLinesOnly) {
    TempDir dir;
    constexpr int kThreads = 8, kLines = 400;
    {
        // The inner scope destroys the writer before the files are read.
        RotatingWriter w(Opts(dir.Path(), 4096));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is copied because the loop changes it, while the writer is shared by reference. A
            // failing ASSERT inside the lambda ends only that thread's work.
            threads.emplace_back([&w, t] {
                for (int i = 0; i < kLines; ++i) {
                    // Lengths vary so that lines straddle any fixed boundary.
                    std::string line = "T" + std::to_string(t) + "-" + std::to_string(i) + "-" +
                                       std::string(static_cast<size_t>(i % 37), 'p') + "|\n";
                    ASSERT_TRUE(w.Write(line).ok());
                }
            });
        }
        for (auto& th : threads) th.join();
        w.WaitIdle();
    }
    std::map<int, std::set<int>> seen;
    int files = 0;
    auto check = [&](const fs::path& p) {
        ++files;
        std::string text = ReadFile(p);
        EXPECT_LE(text.size(), 4096u) << p;
        ASSERT_FALSE(text.empty()) << p;
        EXPECT_EQ(text.back(), '\n') << p;
        std::stringstream ss(text);
        for (std::string line; std::getline(ss, line);) {
            int t = -1, i = -1;
            ASSERT_EQ(std::sscanf(line.c_str(), "T%d-%d-", &t, &i), 2) << line;
            std::string want = "T" + std::to_string(t) + "-" + std::to_string(i) + "-" +
                               std::string(static_cast<size_t>(i % 37), 'p') + "|";
            // Rebuilding the line from its two numbers exposes bytes of another writer mixed into
            // it. getline has dropped the newline, so it is missing here as well.
            ASSERT_EQ(line, want);
            // insert reports false for a line seen before. With the count per thread checked at
            // the end, this shows that no line is lost or doubled.
            EXPECT_TRUE(seen[t].insert(i).second) << line;
        }
    };
    for (const auto& b : Backups(dir.Path())) check(b);
    check(dir.Path() / "app.log");
    // One thread writes 10585 bytes and eight write 84680, which needs at least 21 files of 4096,
    // so the test really covers many rotations.
    EXPECT_GT(files, 10);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t].size(), static_cast<size_t>(kLines));
}
