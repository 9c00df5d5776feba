#include "utils/formatUtils/format_utils.hpp"

#include <gtest/gtest.h>

using namespace formatUtils;

namespace {

struct Case {
    std::string in;
    std::string out;
};

TEST(FormatUtils, HideEmail) {
    const Case cases[] = {
        {"", ""},
        {"no-at-sign", "no-at-sign"},
        {"abcd@example.com", "***d@example.com"},
        {"ab@x.cn", "*b@x.cn"},
        {"a@example.com", "*@example.com"},
        {"@example.com", "*@m"},
        {"@", "*@@"},
        {"a@b@c", "*@b@c"},  // split at the first "@"
        // Characters are masked, never cut: what is shown stays UTF-8.
        {"张三@qq.com", "*三@qq.com"},
        {"张@qq.com", "*@qq.com"},
        {"a张三丰b@x", "****b@x"},
        {"ab😀@x", "**😀@x"},
        {"@域", "*@域"},
        {"@x😀", "*@😀"},
        // Bytes that are no UTF-8 count as one character each and are kept as they are.
        {"a\xFF\xFE@x", "**\xFE@x"},
        {"\xE5\xBC@x", "*\xBC@x"},
        {"@\xE5\xBC", "*@\xBC"},
    };
    for (const auto& c : cases) EXPECT_EQ(HideEmail(c.in), c.out) << c.in;
}

TEST(FormatUtils, HidePhoneNumber) {
    const Case cases[] = {
        {"", ""},
        {"13800138000", "138****8000"},
        {"138001380001", "138001380001"},
        {"1380013800", "1380013800"},
        {"+8613800138", "+86****0138"},
    };
    for (const auto& c : cases) EXPECT_EQ(HidePhoneNumber(c.in), c.out) << c.in;
}

TEST(FormatUtils, AddIngressPathPrefix) {
    const Case cases[] = {
        {"", ""},
        {"storage/public/a.png", "/zv/storage/public/a.png"},
        {"/x", "/zv//x"},
    };
    for (const auto& c : cases) EXPECT_EQ(AddIngressPathPrefix(c.in), c.out) << c.in;
}

}  // namespace
