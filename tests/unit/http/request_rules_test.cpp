/*
 * Checks the rules applied to a request before it is handled: which transfer codings frame a body,
 * which Host fields are acceptable, how the target splits into origin form and authority, and when
 * the unread end of a chunked body can no longer become valid. The functions are independent of
 * each other and are driven by tables of input and result.
 */
#include <gtest/gtest.h>

#include "platform/http/request_rules.hpp"

using namespace zv::http;

TEST(TransferEncodingStatus, OnlyAChunkedLastCodingFramesABody) {
    struct Case {
        std::vector<std::string_view> values;
        int want;
    };
    // 0 means acceptable. A list that does not end in a single chunked gives 400, one with another
    // coding before it 501. Several fields count as one list, so "chunked" and "identity" fail
    // alike in one field or two. No field at all passes, but an empty one does not.
    const Case cases[] = {
        {{}, 0},
        {{"chunked"}, 0},
        {{"Chunked"}, 0},
        {{" chunked "}, 0},
        {{"identity"}, 400},
        {{"chunked, identity"}, 400},
        {{"chunked", "identity"}, 400},
        {{"foo"}, 400},
        {{""}, 400},
        {{"chunked, chunked"}, 400},
        {{"gzip, chunked"}, 501},
        {{"gzip", "chunked"}, 501},
        {{"chunked;x=1"}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TransferEncodingStatus(c.values), c.want) << ::testing::PrintToString(c.values);
    }
}

TEST(HostFieldsAcceptable, OneValidHostIn11AtMostOneBefore) {
    EXPECT_TRUE(HostFieldsAcceptable({"example.com"}, true));
    EXPECT_TRUE(HostFieldsAcceptable({"127.0.0.1:61202"}, true));
    EXPECT_TRUE(HostFieldsAcceptable({"[::1]:80"}, true));
    // An empty Host is still a Host, unlike the missing one that is refused below for HTTP/1.1.
    EXPECT_TRUE(HostFieldsAcceptable({""}, true));
    EXPECT_TRUE(HostFieldsAcceptable({}, false));
    EXPECT_FALSE(HostFieldsAcceptable({}, true));
    EXPECT_FALSE(HostFieldsAcceptable({"a", "b"}, true));
    // Two fields are refused even if they are equal and the version is older than 1.1.
    EXPECT_FALSE(HostFieldsAcceptable({"a", "a"}, false));
    EXPECT_FALSE(HostFieldsAcceptable({"a b"}, true));
    EXPECT_FALSE(HostFieldsAcceptable({"a/b"}, true));
    EXPECT_FALSE(HostFieldsAcceptable({"user@host"}, true));
}

TEST(ParseRequestTarget, OriginAndAbsoluteFormsOnly) {
    struct Case {
        std::string_view target;
        std::optional<std::pair<std::string, std::string>> want;  // origin form, authority
    };
    const Case cases[] = {
        {"/zv/info", std::pair{"/zv/info", ""}},
        {"/a?b=c", std::pair{"/a?b=c", ""}},
        {"http://host/zv/info", std::pair{"/zv/info", "host"}},
        {"HTTP://host:8080/a?q=1", std::pair{"/a?q=1", "host:8080"}},
        {"https://host", std::pair{"/", "host"}},
        {"http://host?x=1", std::pair{"/?x=1", "host"}},
        {"ftp://host/a", std::nullopt},
        {"http:///a", std::nullopt},
        {"http://us@er/a", std::nullopt},
        {"host:80", std::nullopt},
        {"*", std::nullopt},
        {"zv/info", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = ParseRequestTarget(c.target);
        // Once both sides agree on having a value, the branch below may read both.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.target;
        if (got) {
            EXPECT_EQ(got->originForm, c.want->first) << c.target;
            EXPECT_EQ(got->authority, c.want->second) << c.target;
        }
    }
}

TEST(ChunkedTailMalformed, ABareLineFeedAfterTheLastChunkOrInASizeLineCanNeverEnd) {
    struct Case {
        std::string_view pending;
        bool want;
    };
    // Sizes are hexadecimal, so "a" is 10 and "10" is 16, while "000" is a last chunk like "0". A
    // leading CR LF is the end of the chunk before.
    const Case cases[] = {
        {"", false},
        {"0", false},
        {"0\r", false},
        {"0\r\n", false},
        {"0\r\n\r", false},
        {"\r\n0\r\n", false},
        {"0\r\nX-Sum: 1\r\n", false},
        {"0\r\nX-Sum: 1\r", false},
        {"0\r\n\n", true},
        {"\r\n0\r\n\n", true},
        {"000\r\n\n", true},
        {"0;name=v\r\n\n", true},
        {"0\r\nX-Sum: 1\n", true},
        {"0\r\nX-Sum: 1\r\n\n", true},
        {"0\n", true},
        {"5\n", true},
        {"\n", true},
        {"a\r\n\n", false},  // not the last chunk: its data may well begin with a line feed
        {"10\r\n\n", false},
    };
    for (const auto& c : cases) {
        // PrintToString writes CR and LF as escapes, which keeps a failing row readable.
        EXPECT_EQ(ChunkedTailMalformed(c.pending), c.want) << ::testing::PrintToString(c.pending);
    }
}
