/*
 * Runs the two command-line actions that export a bot to a document and import one, and returns
 * the process exit status. Each action checks its arguments, opens the configured database and
 * leaves the document work to botTransfer. Import reads its file before it connects, so a bad path
 * is reported without touching the database. Error texts go to stderr, so they do not mix with an
 * export written to stdout.
 */
#include "bootstraps/bot_commands.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/common/botTransfer/document.hpp"
#include "app/services/common/botTransfer/document_format.hpp"
#include "app/services/common/botTransfer/import.hpp"
#include "bootstraps/config.hpp"
#include "bootstraps/databaseBootstrap/database.hpp"
#include "global/application.hpp"

namespace bootstraps {
namespace {

// The values follow the sysexits.h convention, so a calling script can tell a usage error from a
// refused document or an unreachable database.
constexpr int kUsage = 64;
constexpr int kDataErr = 65;
constexpr int kNoInput = 66;
constexpr int kUnavailable = 69;
constexpr int kCantCreate = 73;
constexpr int kConfig = 78;

constexpr const char* kUsageText =
    "usage: vo-ded-ide export-bot [--with-secrets] [FILE]\n"
    "       vo-ded-ide import-bot FILE [--dry-run] [--delete-missing]\n";

// Returns the status it was given, so a caller can report and leave in one statement.
int Fail(int status, const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return status;
}

struct Parsed {
    std::vector<std::string> flags;
    std::vector<std::string> files;
};

// Flags must be among the allowed ones; a lone "-" is no flag.
std::optional<Parsed> Parse(std::span<char*> args,
                            std::initializer_list<std::string_view> allowed) {
    Parsed p;
    for (std::string_view a : args) {
        // Flags and files may come in any order. There is no "--" separator, so a file name that
        // begins with a dash must be written like "./-name".
        if (a.size() > 1 && a.front() == '-') {
            bool ok = false;
            for (auto f : allowed) ok = ok || a == f;
            if (!ok) return std::nullopt;
            p.flags.emplace_back(a);
        } else {
            p.files.emplace_back(a);
        }
    }
    return p;
}

bool Has(const Parsed& p, std::string_view flag) {
    for (const auto& f : p.flags) {
        if (f == flag) return true;
    }
    return false;
}

// The database of config.yaml, migrated as the server's start migrates it.
std::shared_ptr<zv::db::Database> OpenDatabase(int& status) {
    // status is set just on the paths that return null; callers read it only then.
    if (!InitializeConfigWriter()) {
        status = Fail(kConfig, std::string(ConfigPath()) +
                                   ": no complete database section (host, database, username, "
                                   "password)");
        return nullptr;
    }
    const auto& db = global::App().ConfigWriter.load()->Database;
    auto handle = InitializeDB(db.Driver, db.Host, db.Port, db.Database, db.Username, db.Password,
                               db.Charset);
    if (!handle) {
        status = Fail(kUnavailable, "cannot connect to the database: " + handle.error().what());
        return nullptr;
    }
    global::App().DB.store(handle.value());
    return handle.value();
}

// A key as one short line.
std::string Shown(const std::string& key) {
    std::string out;
    size_t points = 0;
    // Unsigned, because a plain char may be negative for bytes above 0x7F and would then pass the
    // c < 0x20 test below.
    for (unsigned char c : key) {
        // Counts UTF-8 code points, not bytes: continuation bytes have the form 10xxxxxx and are
        // not counted, so the cut falls between characters. The two bytes C3 A9 count once. A key
        // of 60 code points is shown whole; the 61st is replaced by the dots.
        if ((c & 0xC0) != 0x80 && ++points > 60) {
            out += "...";
            break;
        }
        // Line breaks and other control characters below 0x20 become spaces, so a key cannot split
        // its report line.
        out += c < 0x20 ? ' ' : static_cast<char>(c);
    }
    return out;
}

int Export(std::span<char*> args) {
    auto p = Parse(args, {"--with-secrets"});
    if (!p || p->files.size() > 1) return Fail(kUsage, kUsageText);
    int status = 0;
    auto db = OpenDatabase(status);
    if (!db) return status;
    auto text = botTransfer::ExportDocument(*db, Has(*p, "--with-secrets"));
    if (!text) return Fail(kUnavailable, "export failed: " + text.error().what());
    if (p->files.empty()) {
        std::fwrite(text.value().data(), 1, text.value().size(), stdout);
        // Buffered output may fail only when it is flushed, for example on a full disk, so the
        // flush decides the status.
        return std::fflush(stdout) == 0 ? 0 : kCantCreate;
    }
    // Written beside the target and renamed over it: a failed export leaves no half document.
    const std::string path = p->files.front();
    // The same directory keeps both names on one file system, which rename needs.
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text.value();
        // Closed before the test, because the last buffered bytes are written here and their
        // failure would otherwise go unseen.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return Fail(kCantCreate, "cannot write " + path);
        }
    }
    std::error_code ec;
    std::filesystem::rename(partial, path, ec);
    if (ec) return Fail(kCantCreate, "cannot write " + path + ": " + ec.message());
    std::fprintf(stderr, "bot exported to %s\n", path.c_str());
    return 0;
}

int Import(std::span<char*> args) {
    auto p = Parse(args, {"--dry-run", "--delete-missing"});
    if (!p || p->files.size() != 1) return Fail(kUsage, kUsageText);
    const std::string path = p->files.front();
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return Fail(kNoInput, "cannot read " + path + ": " + ec.message());
    // Checked before reading, so an oversized file is not loaded into memory. A document of
    // exactly the limit is accepted.
    if (size > botTransfer::kMaxDocumentBytes) {
        return Fail(kDataErr, "refused: the document is " + std::to_string(size) +
                                  " bytes, more than the " +
                                  std::to_string(botTransfer::kMaxDocumentBytes) +
                                  " bytes allowed; nothing changed");
    }
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened has its fail bit set without the end-of-file bit and is
    // caught here.
    if (!in && !in.eof()) return Fail(kNoInput, "cannot read " + path);
    int status = 0;
    auto db = OpenDatabase(status);
    if (!db) return status;
    botTransfer::ImportOptions options{.dryRun = Has(*p, "--dry-run"),
                                       .deleteMissing = Has(*p, "--delete-missing")};
    botTransfer::ImportFailure why = botTransfer::ImportFailure::None;
    auto plan = botTransfer::ImportDocument(*db, text, options, &why);
    if (!plan) {
        // Refused concerns the document itself and gives 65; other failures give 69. Since why
        // starts as None, a failure that sets no reason takes the second path.
        if (why == botTransfer::ImportFailure::Refused) {
            return Fail(kDataErr, "refused: " + plan.error().what() + "; nothing changed");
        }
        return Fail(kUnavailable, "import failed: " + plan.error().what() + "; nothing changed");
    }
    const auto& r = plan.value();
    for (const auto& item : r.Items) {
        std::printf("%-6s %-15s %s%s\n", item.Action.c_str(), item.Kind.c_str(),
                    Shown(item.Key).c_str(), item.NeedsSecret ? "  (needs its secret)" : "");
    }
    // The casts give %lld the exact type it expects, whatever the width of the counters.
    std::printf("added %lld, changed %lld, same %lld, kept %lld, deleted %lld",
                static_cast<long long>(r.Added), static_cast<long long>(r.Changed),
                static_cast<long long>(r.Same), static_cast<long long>(r.Kept),
                static_cast<long long>(r.Deleted));
    if (r.NeedSecret > 0) {
        std::printf("; %lld added disabled until their secret is entered",
                    static_cast<long long>(r.NeedSecret));
    }
    // A dry run prints the same kind of list and counts, so this last line is what tells the two
    // apart. It also ends the line of counts left open above.
    std::printf("\n%s\n", r.Applied ? "applied" : "dry run: nothing changed");
    return 0;
}

}  // namespace

int RunBotCommand(std::span<char*> args) {
    // Must come first, since front() on an empty span is undefined. The first element is the
    // command itself, not the program name, and the rest goes to the action.
    if (args.empty()) return Fail(kUsage, kUsageText);
    const std::string_view command = args.front();
    if (command == "export-bot") return Export(args.subspan(1));
    if (command == "import-bot") return Import(args.subspan(1));
    return Fail(kUsage, kUsageText);
}

}  // namespace bootstraps
