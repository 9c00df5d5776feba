/*
 * Helpers shared by the seeding steps: a random avatar path, random passwords, the instance's
 * public address and the row count that decides whether a table is seeded.
 */
#include "bootstraps/databaseBootstrap/databaseBootstrapTools/database_bootstrap_tools.hpp"
#include "configuration/deployment.hpp"
#include "global/application.hpp"
#include "platform/crypto/random.hpp"
#include "platform/db/schema.hpp"
#include "utils/randStr/rand_str.hpp"

namespace databaseBootstrapTools {

std::string SeedAvatarPath() {
    return "storage/public/base/avatar/default-" + randStr::RandStringBytesMaskImprSrcUnsafe3(1) +
           ".jpg";
}

zv::Result<std::string> RandomPassword(size_t length) {
    static constexpr std::string_view kAlphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out;
    while (out.size() < length) {
        // Twice the needed length, since some bytes are rejected: 20 characters draw 40 bytes.
        // Should too few pass, the loop draws again.
        auto bytes = zv::crypto::RandomBytes(length * 2);
        if (!bytes) return bytes.error();
        for (unsigned char b : bytes.value()) {
            // 248 = 4 * 62: rejecting the rest keeps every character equally likely.
            if (b < 248 && out.size() < length) out += kAlphabet[b % kAlphabet.size()];
        }
    }
    return out;
}

std::string PublicUrl() {
    const auto& url = configuration::Env().PublicUrl;
    if (!url.empty()) return url;
    // Depends on the port already being set, so the configuration must be loaded before seeding.
    return "http://127.0.0.1:" + std::to_string(global::App().Config.App.Port);
}

int64_t CountRows(zv::db::Session& db, const std::string& table) {
    // A table name cannot be bound as a parameter, so it is quoted into the statement.
    auto rows = db.Query("SELECT count(*) FROM " + zv::db::QuoteName(table));
    if (!rows || rows.value().rows.empty()) return 0;
    return rows.value().rows[0][0].asInt();
}

}  // namespace databaseBootstrapTools
