/*
 * Checks the entity tags used in conditional requests. FileEntityTag derives a weak tag from size
 * and modification time, NoneMatchHolds looks for such a tag in a header field's list by weak
 * comparison, and StrongMatch accepts a pair only if neither tag is weak.
 */
#include <gtest/gtest.h>

#include "platform/http/entity_tags.hpp"

using namespace zv::http;

TEST(FileEntityTag, WeakAndChangesWithSizeOrModificationTime) {
    const std::string tag = FileEntityTag(1234, 1700000000123456789);
    EXPECT_TRUE(tag.starts_with("W/\"")) << tag;
    EXPECT_TRUE(tag.ends_with("\"")) << tag;
    // Equal inputs must give the equal tag, or an unchanged file would look modified on each
    // request.
    EXPECT_EQ(tag, FileEntityTag(1234, 1700000000123456789));
    EXPECT_NE(tag, FileEntityTag(1235, 1700000000123456789));
    EXPECT_NE(tag, FileEntityTag(1234, 1700000000123456790));  // same second, other nanosecond
}

TEST(NoneMatchHolds, StarListsAndWeakComparison) {
    const std::string ours = "W/\"5f-10\"";
    struct Case {
        std::string_view field;
        bool want;
    };
    // The star counts only when it stands alone, so the row that adds a tag after it is false. The
    // row with 5f-1 would wrongly hold if a prefix were enough.
    const Case cases[] = {
        {"*", true},
        {" * ", true},
        {"W/\"5f-10\"", true},
        {"\"5f-10\"", true},  // weak comparison ignores the weakness of either tag
        {"\"a\", W/\"5f-10\"", true},
        {"\"a\",W/\"5f-10\" , \"b\"", true},
        {", ,W/\"5f-10\",", true},     // empty list elements are allowed
        {"\"x,y\", \"5f-10\"", true},  // a comma inside a tag is part of it
        {"\"5f-11\"", false},
        {"W/\"5f-1\"", false},
        {"\"a\", \"b\"", false},
        {"5f-10", false},                // unquoted
        {"\"5f-10", false},              // unclosed
        {"w/\"5f-10\"", false},          // the weak prefix is case-sensitive
        {"\"5f-10\" \"5f-10\"", false},  // no comma between
        {"\"5f 10\"", false},
        {"*, \"a\"", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NoneMatchHolds(c.field, ours), c.want) << c.field;
    }
}

TEST(StrongMatch, OnlyTwoEqualStrongTags) {
    EXPECT_TRUE(StrongMatch("\"a\"", "\"a\""));
    EXPECT_FALSE(StrongMatch("W/\"a\"", "\"a\""));
    EXPECT_FALSE(StrongMatch("\"a\"", "W/\"a\""));
    // Even identical weak tags fail here, although NoneMatchHolds would accept them.
    EXPECT_FALSE(StrongMatch("W/\"a\"", "W/\"a\""));
    EXPECT_FALSE(StrongMatch("\"a\"", "\"b\""));
    // Text after the closing quote spoils the tag.
    EXPECT_FALSE(StrongMatch("\"a\" x", "\"a\""));
    EXPECT_TRUE(IsEntityTag("\"a\""));
    EXPECT_TRUE(IsEntityTag("W/\"a\""));
    // A date has no quotes, which is how IsEntityTag can tell it from a tag.
    EXPECT_FALSE(IsEntityTag("Tue, 15 Nov 1994 08:12:31 GMT"));
}
