#include "app/services/common/botTransfer/url_secrets.hpp"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* url;
    const char* shown;
};

// What an exported address keeps and what it withholds.
TEST(UrlSecrets, WithholdsCredentialsKeysAndKeyLikeValues) {
    const Case cases[] = {
        {"https://api.example.com/v1/weather?city=beijing&lang=zh",
         "https://api.example.com/v1/weather?city=beijing&lang=zh"},
        {"https://api.example.com/x?appkey=abc&city=bj",
         "https://api.example.com/x?appkey=__WITHHELD__&city=bj"},
        {"https://api.example.com/x?api_key=abc&accessToken=t&client-secret=s&sign=9",
         "https://api.example.com/x?api_key=__WITHHELD__&accessToken=__WITHHELD__&client-secret="
         "__WITHHELD__&sign=__WITHHELD__"},
        // A word that merely contains "key" is no secret; an empty value has nothing to hide.
        {"https://api.example.com/s?keyword=cat&token=",
         "https://api.example.com/s?keyword=cat&token="},
        {"https://user:pa55@api.example.com:8443/p?q=1",
         "https://__WITHHELD__@api.example.com:8443/p?q=1"},
        {"https://api.example.com/bot/a1B2c3D4e5F6g7H8i9J0k1L2m3/send?chat=7",
         "https://api.example.com/bot/__WITHHELD__/send?chat=7"},
        {"https://api.example.com/q?v=9f8e7d6c5b4a39281706f5e4d3c2b1a0#top",
         "https://api.example.com/q?v=__WITHHELD__#top"},
        {"https://api.example.com/very_long_path_without_digits_at_all",
         "https://api.example.com/very_long_path_without_digits_at_all"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(botTransfer::WithholdUrlSecrets(c.url), c.shown) << c.url;
    }
}

}  // namespace
