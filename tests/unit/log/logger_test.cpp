/*
 * Checks the lines Logger::Format builds, in the tab-separated console form and in the JSON form,
 * plus the shape of Logger::Timestamp. Format gets the time and the source location as arguments
 * and returns the line, so the tests compare text directly.
 */
#include "platform/log/logger.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

using zv::log::Level;
using zv::log::Logger;

namespace {
// Taken in this file, so the caller piece names this file in the expected lines.
const auto kLoc = zv::SourceLocation::current();
}

TEST(Logger, ConsoleLineHasTabSeparatedPiecesAndFieldsObject) {
    Logger logger({"production", "info", "", true}, nullptr);
    std::string line =
        logger.Format(Level::Error, "失败", {zv::log::Err("boom")}, kLoc, "[ts]", "");
    std::string caller = Logger::Caller(kLoc);
    EXPECT_EQ(line, "[ts]\tproduction.error\t" + caller + "\t失败\t{\"err\":\"boom\"}\n");
    // rfind with position 0 is a starts-with test. Only the folder and file are pinned; the number
    // after the colon moves with edits.
    EXPECT_EQ(caller.rfind("log/logger_test.cpp:", 0), 0u) << caller;
}

TEST(Logger, JsonEntryKeepsKeyOrder) {
    Logger logger({"production", "info", "json", true}, nullptr);
    std::string line = logger.Format(Level::Error, "m", {zv::log::Err("e")}, kLoc, "[ts]", "");
    // The ordered variant keeps keys as they stand in the text; plain nlohmann::json would sort
    // them and hide a wrong order.
    auto parsed = nlohmann::ordered_json::parse(line);
    std::vector<std::string> keys;
    for (auto& [k, v] : parsed.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"level", "ts", "caller", "msg", "err"}));
    EXPECT_EQ(parsed["level"], "production.error");
}

TEST(Logger, CallerCanBeSwitchedOff) {
    Logger logger({"local", "info", "", false}, nullptr);
    // With no caller and no fields, neither leaves an empty column or a trailing tab.
    EXPECT_EQ(logger.Format(Level::Info, "m", {}, kLoc, "[ts]", ""), "[ts]\tlocal.info\tm\n");
}

TEST(Logger, TimestampShape) {
    std::string ts = Logger::Timestamp();
    ASSERT_EQ(ts.size(), 25u) << ts;  // [YYYY-MM-DD HH:MM:SS.mmm]
    EXPECT_EQ(ts.front(), '[');
    // Index 0 is the bracket and 1 to 10 the date, so the space falls on 11 and the dot before the
    // milliseconds on 20.
    EXPECT_EQ(ts[11], ' ');
    EXPECT_EQ(ts[20], '.');
    EXPECT_EQ(ts.back(), ']');
}

TEST(Logger, TextFromOutsideStaysOnOneLineInBothFormats) {
    // The explicit length 12 keeps the zero byte and the z after it; without it the string would
    // end at the zero.
    const std::string hostile = std::string("a\nb\r\x1b[31m\xff\0z", 12) + "\xe2\x80\xa8中文";
    for (const char* format : {"", "json"}) {
        Logger logger({"production", "info", format, true}, nullptr);
        std::string line =
            logger.Format(Level::Error, "自动安装执行出错：" + hostile,
                          {zv::log::Err(hostile), {"request_id", hostile}}, kLoc, "[ts]", "");
        ASSERT_EQ(line.back(), '\n');
        line.pop_back();
        // The console format's own tabs part time, level, caller, message and fields.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), *format ? 0 : 4) << line;
        for (unsigned char ch : line) {
            EXPECT_TRUE((ch >= 0x20 && ch != 0x7f) || ch == '\t') << int(ch) << " in " << line;
        }
        EXPECT_NE(line.find("中文"), std::string::npos) << line;
        if (std::string(format) == "json") {
            auto parsed = nlohmann::ordered_json::parse(line);
            const std::string escaped = "a\\nb\\r\\x1b[31m\\xff\\x00z\\u2028中文";
            // The parsed value still holds the backslash sequences, so the text is escaped before
            // it is encoded as JSON.
            EXPECT_EQ(parsed["err"], escaped);
            EXPECT_EQ(parsed["request_id"], escaped);
            EXPECT_EQ(parsed["msg"], "自动安装执行出错：" + escaped);
        }
    }
}
