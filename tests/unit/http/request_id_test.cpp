/*
 * Checks that generated request ids pass the same test of plainness that ids from elsewhere must
 * pass.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/http/request_id.hpp"

namespace zv::http {
namespace {

TEST(RequestId, GeneratedIdsArePlainAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string id = NewRequestId();
        EXPECT_EQ(id.size(), 16u);
        EXPECT_TRUE(PlainRequestId(id)) << id;
        seen.insert(id);
    }
    // A set drops duplicates, so a repeated id would make it smaller than 1000.
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(RequestId, OnlyShortPlainIdsAreKept) {
    for (const char* ok : {"a", "req-1_2.3", "ABCdef0123456789"}) EXPECT_TRUE(PlainRequestId(ok));
    // 65 characters are one too many, as the check of 64 after the loop shows. Spaces, line
    // breaks, angle brackets and non-ASCII letters are refused at any length.
    for (std::string bad :
         {std::string(), std::string(65, 'a'), std::string("a b"),
          std::string("a\r\nSet-Cookie: x"), std::string("<script>"), std::string("ä")})
        EXPECT_FALSE(PlainRequestId(bad)) << bad;
    EXPECT_TRUE(PlainRequestId(std::string(64, 'a')));
}

}  // namespace
}  // namespace zv::http
