/*
 * Checks how a request path is reduced to a name relative to a root: empty and dot segments
 * vanish, and a double dot drops the segment before it. One table pairs accepted paths with their
 * results, the other holds paths that yield no value.
 */
#include <gtest/gtest.h>

#include "platform/http/static_files.hpp"

using zv::http::CleanRelativePath;

TEST(CleanRelativePath, ResolvesDotsWithoutClimbingAboveTheRoot) {
    struct Case {
        std::string in;
        std::string want;
    };
    // In "/a/../../../etc/passwd" the first double dot removes a, the next two find nothing left
    // to remove, and etc/passwd remains.
    const Case cases[] = {
        {"/", ""},
        {"", ""},
        {"/app.js", "app.js"},
        {"/a/b/c.txt", "a/b/c.txt"},
        {"/a/./b/", "a/b"},
        {"//a///b", "a/b"},
        {"/a/../b", "b"},
        {"/a/b/../../c", "c"},
        {"/..", ""},
        {"/../../etc/passwd", "etc/passwd"},
        {"/a/../../../etc/passwd", "etc/passwd"},
        {"/a/b/../../..", ""},
        {"a/b", "a/b"},
        {"../a", "a"},
        {"/...", "..."},
        {"/a/..b/c..", "a/..b/c.."},
        {"/.hidden/x", ".hidden/x"},
        {"/%2e%2e/x", "%2e%2e/x"},  // already decoded by the server: a plain name here
        {"/中文/文件.txt", "中文/文件.txt"},
    };
    for (const auto& c : cases) {
        auto got = CleanRelativePath(c.in);
        ASSERT_TRUE(got.has_value()) << c.in;
        EXPECT_EQ(*got, c.want) << c.in;
    }
}

TEST(CleanRelativePath, RefusesBackslashesAndNulBytes) {
    // The explicit length 4 keeps the NUL and the b behind it, where a plain literal would end at
    // the NUL.
    const std::string cases[] = {
        "/..\\..\\etc\\passwd", "/a\\b", "\\", "/a/b\\", std::string("/a\0b", 4),
        std::string("\0", 1)};
    for (const auto& c : cases) EXPECT_FALSE(CleanRelativePath(c).has_value()) << c;
}
