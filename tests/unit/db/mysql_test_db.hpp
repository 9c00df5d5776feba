/*
 * Gives database tests a fixture whose schema lives as long as the suite, plus helpers to connect
 * to it and to capture its SQL log. The environment variable with the port decides everything:
 * without it the schema steps do nothing and each test skips itself in SetUp. A derived fixture
 * with its own SetUp has to call this one first and stop if the test was skipped. Tests of one
 * suite share the schema, so rows written by one are seen by the next.
 */
#pragma once
// A private schema on the test MariaDB (scripts/with-servers) for one test suite; the suite is
// skipped when no server is given.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/db/database.hpp"

namespace dbtest {

// An empty variable counts as unset; both give null.
inline const char* PortText() {
    const char* p = std::getenv("ZV_TEST_MYSQL_PORT");
    return p != nullptr && *p != '\0' ? p : nullptr;
}

inline zv::db::ConnectOptions Options(const std::string& database) {
    zv::db::ConnectOptions o;
    o.host = "127.0.0.1";
    // PortText must not be null here, as atoi cannot take it; callers check first.
    o.port = std::atoi(PortText());
    o.user = "root";
    o.database = database;
    o.charset = "utf8mb4";
    return o;
}

// Keeps every entry written to it.
class CaptureWriter : public zv::db::LogWriter {
  public:
    void Write(std::string_view entry) override {
        std::lock_guard lock(mu_);
        entries_.emplace_back(entry);
    }
    void Flush() override {}
    std::vector<std::string> entries() const {
        std::lock_guard lock(mu_);
        return entries_;
    }
    void clear() {
        std::lock_guard lock(mu_);
        entries_.clear();
    }

  private:
    mutable std::mutex mu_;
    std::vector<std::string> entries_;
};

// Creates the schema before the suite and drops it after.
class MysqlSuite : public ::testing::Test {
  public:
    static void SetUpTestSuite() {
        if (PortText() == nullptr) return;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_suite();
        // The process id keeps parallel runs apart; the DROP below clears leftovers if an id comes
        // round again.
        schema_ = "zv_test_" + std::string(info->name()) + "_" + std::to_string(::getpid());
        for (auto& c : schema_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto root = Root();
        ASSERT_TRUE(root->Exec("DROP DATABASE IF EXISTS `" + schema_ + "`").ok());
        ASSERT_TRUE(root->Exec("CREATE DATABASE `" + schema_ +
                               "` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci")
                        .ok());
    }
    static void TearDownTestSuite() {
        // Teardown also runs for a suite whose tests were all skipped.
        if (PortText() == nullptr || schema_.empty()) return;
        (void)Root()->Exec("DROP DATABASE IF EXISTS `" + schema_ + "`");
    }

  protected:
    void SetUp() override {
        if (PortText() == nullptr) GTEST_SKIP() << "ZV_TEST_MYSQL_PORT is not set";
    }

    static std::shared_ptr<zv::db::Database> Root() {
        auto db = zv::db::Database::Open(Options(""), {}, zv::db::SqlLogger());
        if (!db) throw std::runtime_error(db.error().what());
        return db.value();
    }

    // The suite's schema, logging to log when given (level info unless said otherwise).
    std::shared_ptr<zv::db::Database> Open(std::shared_ptr<zv::db::LogWriter> log = nullptr,
                                           zv::db::LogLevel level = zv::db::LogLevel::Info,
                                           bool colorful = false) {
        zv::db::SqlLogger logger;
        // Without a writer the logger stays default-made, and level and colorful have no effect.
        if (log) logger = zv::db::SqlLogger({level, std::chrono::milliseconds(200), colorful}, log);
        auto db = zv::db::Database::Open(Options(schema_), {.maxIdle = 4, .maxOpen = 8}, logger);
        if (!db) throw std::runtime_error(db.error().what());
        return db.value();
    }

    // One variable for all derived fixtures, set anew as each suite starts.
    static inline std::string schema_;
};

}  // namespace dbtest
