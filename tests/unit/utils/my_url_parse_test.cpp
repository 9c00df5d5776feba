#include "utils/myUrlParse/my_url_parse.hpp"

#include <gtest/gtest.h>

#include "../support/captured_stdout.hpp"

#include "platform/log/diagnostics.hpp"

using myUrlParse::ExtractURLs;
using V = std::vector<std::string>;

TEST(ExtractURLs, FindsLinksInMessages) {
    zv::log::SetDiagnostics(false);
    struct Case {
        const char* name;
        std::string input;
        V urls;
    };
    // Host and path are stricter than the query: %zz drops a link when it stands in the host or
    // path but is kept after the question mark. Likewise, Chinese characters are percent-encoded
    // in host and path and left as written in the query.
    const Case cases[] = {
        {"share text with Chinese after the link",
         "7.94 复制打开抖音，看看【小明的作品】 https://v.douyin.com/iRNBho6u/ 复制此链接",
         {"https://v.douyin.com/iRNBho6u/"}},
        {"Chinese touching the path",
         "看这个https://v.douyin.com/abc/看看吧",
         {"https://v.douyin.com/abc/%E7%9C%8B%E7%9C%8B%E5%90%A7"}},
        {"Chinese touching the host", "https://a.com看", {"https://a.com%E7%9C%8B"}},
        {"two links in order",
         "first http://a.com/1 then https://b.com/2?x=1#y done",
         {"http://a.com/1", "https://b.com/2?x=1#y"}},
        {"no links", "没有链接 ftp://x.com www.example.com HTTP://A.COM", {}},
        {"empty", "", {}},
        {"scheme only", "http:// https://", {}},
        {"links separated by tab and line feed",
         "http://a.com\thttp://b.com\nhttp://c.com\r",
         {"http://a.com", "http://b.com", "http://c.com"}},
        {"ideographic space belongs to the link",
         "http://a.com/x\u3000y",
         {"http://a.com/x%E3%80%80y"}},
        {"links glued together", "http://a.comhttp://b.com", {"http://a.comhttp://b.com"}},
        {"query kept as written", "https://a.com/s?q=看&x=%zz", {"https://a.com/s?q=看&x=%zz"}},
        {"bad escape in host skipped, next kept",
         "http://a%zz.com http://ok.com/",
         {"http://ok.com/"}},
        {"bad escape in path skipped", "http://a.com/%zz", {}},
        {"punctuation taken along", "see (https://a.com/x).", {"https://a.com/x)."}},
        {"https inside a word", "xhttps://a.com", {"https://a.com"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractURLs(c.input), c.urls) << c.name;
    }
    zv::log::SetDiagnostics(true);
}

// Comparing the whole output shows that warnings come in text order and that the accepted link
// prints nothing.
TEST(ExtractURLs, WarnsAboutUnparsableMatches) {
    zv::log::SetDiagnostics(true);
    zvtest::CaptureStdout();
    V urls = ExtractURLs("bad http://a%zz.com/ and http://b{c}.com good https://ok.com");
    std::string out = zvtest::CapturedStdout();
    EXPECT_EQ(urls, V{"https://ok.com"});
    EXPECT_EQ(out,
              "Warning: Skipping invalid URL: http://a%zz.com/ (parse \"http://a%zz.com/\": "
              "invalid URL escape \"%zz\")\n"
              "Warning: Skipping invalid URL: http://b{c}.com (parse \"http://b{c}.com\": "
              "invalid character \"{\" in host name)\n");
}
