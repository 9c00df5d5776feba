/*
 * Looks up addresses through a local HTTP server that answers by the address in the query, and
 * checks the place text that comes back. Location plays the remote side; a test that goes over the
 * network starts a server and points a Service at it with a key and a 400 ms bound. The last test
 * skips the network and hands decoded JSON to LocationFromAnswer, where an unusable answer is
 * nullopt, while IpToLocation turns its failures into an empty text.
 */
#include "utils/ipLocation/ip_location.hpp"

#include <gtest/gtest.h>

#include "../support/captured_stdout.hpp"

#include "../support/local_http_server.hpp"
#include "platform/log/diagnostics.hpp"

using ipLocation::IpToLocation;
using ipLocation::LocationFromAnswer;
using ipLocation::Service;
using nlohmann::json;
using zvtest::Answer;
using zvtest::LocalHttpServer;
using zvtest::Request;

namespace {

const std::string kKey = "ABCDE-FGHIJ-KLMNO-PQRST-UVWXY-Z0123";

// The target is matched literally: ip has to be the first parameter and the key the entire
// remainder. A wrong key still gets status 200, but with a message other than Success, so a
// changed query layout shows up as an empty place.
std::string Location(const Request& r, LocalHttpServer& s) {
    const std::string prefix = "/ws/location/v1/ip?ip=";
    if (!r.target.starts_with(prefix)) return Answer(404, "{}");
    std::string rest = r.target.substr(prefix.size());
    std::string ip = rest.substr(0, rest.find('&'));
    if (rest.substr(rest.find('&')) != "&key=" + kKey) return Answer(200, R"({"message":"key"})");
    if (ip == "1.1.1.1") {
        return Answer(200, R"({"status":0,"message":"Success","result":{"ip":"1.1.1.1",
            "ad_info":{"nation":"中国","province":"广东省","city":"深圳市","district":"南山区"}}})");
    }
    // Has no status field and stray text after the object, so a place is found only if message
    // alone decides and reading stops after the first value.
    if (ip == "2.2.2.2") {
        return Answer(200, R"({"message":"Success","result":{"ad_info":{"province":"北京市",
            "city":"","district":""}}}trailing)");
    }
    if (ip == "3.3.3.3") return Answer(200, R"({"message":"invalid ip","status":375})");
    if (ip == "4.4.4.4") return Answer(500, "<html>oops</html>", "text/html");
    if (ip == "5.5.5.5") {
        s.SleepFor(std::chrono::milliseconds(3000));
        return Answer(200, "{}");
    }
    if (ip == "6.6.6.6") return Answer(200, "[1,2]");
    return Answer(200, R"({"message":"Success","result":{}})");
}

}  // namespace

TEST(IpToLocation, AgainstStandInService) {
    // The switch outlasts this test, so it is turned back on at the end.
    zv::log::SetDiagnostics(false);
    LocalHttpServer server{Location};
    Service service{server.Url(""), kKey, std::chrono::milliseconds(400)};
    struct Case {
        const char* ip;
        const char* place;
    };
    const Case cases[] = {
        {"1.1.1.1", "广东省·深圳市·南山区"},
        {"2.2.2.2", "北京市"},  // trailing dots stripped, trailing data after the value ignored
        {"3.3.3.3", ""},        // message other than Success
        {"4.4.4.4", ""},        // not JSON
        {"5.5.5.5", ""},        // past the time bound
        {"6.6.6.6", ""},        // not an object
        {"7.7.7.7", ""},        // no ad_info
    };
    for (const auto& c : cases) EXPECT_EQ(IpToLocation(c.ip, service), c.place) << c.ip;
    zv::log::SetDiagnostics(true);
}

// The empty request list shows that both texts are produced without asking the service.
TEST(IpToLocation, LocalAddressesSendNothing) {
    LocalHttpServer server{Location};
    Service service{server.Url(""), kKey, std::chrono::milliseconds(400)};
    EXPECT_EQ(IpToLocation("", service), "本地空IP开发");
    EXPECT_EQ(IpToLocation("127.0.0.1", service), "本地");
    EXPECT_TRUE(server.Requests().empty());
}

// The key travels in the request URL, so an error text quoting that URL would carry it. The three
// lookups cover a decoded answer, a parse error and a timeout.
TEST(IpToLocation, PrintedLinesKeepTheKeyOut) {
    LocalHttpServer server{Location};
    Service service{server.Url(""), kKey, std::chrono::milliseconds(400)};
    zv::log::SetDiagnostics(true);
    zvtest::CaptureStdout();
    IpToLocation("1.1.1.1", service);
    IpToLocation("4.4.4.4", service);
    IpToLocation("5.5.5.5", service);
    std::string out = zvtest::CapturedStdout();
    EXPECT_EQ(out.find(kKey), std::string::npos) << out;
    EXPECT_NE(out.find("ip是什么呀----------- 1.1.1.1\n"), std::string::npos) << out;
    // Keys are printed in alphabetical order at each level, not as received: status came first in
    // the answer and stands last here.
    EXPECT_NE(out.find("ip地址定位结果为 map[message:Success result:map[ad_info:map[city:深圳市 "
                       "district:南山区 nation:中国 province:广东省] ip:1.1.1.1] status:0]\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\n解析错误 "), std::string::npos) << out;
    EXPECT_NE(out.find("\n请求超时 "), std::string::npos) << out;
}

// Parts are joined with a middle dot and trailing dots are dropped, so "P" with two empty parts
// ends as "P". A missing or null part is written as <nil>, which is not empty and keeps its dot.
TEST(IpToLocation, PlaceFromDecodedAnswer) {
    struct Case {
        const char* answer;
        std::optional<std::string> place;
    };
    const Case cases[] = {
        {R"({"message":"Success","result":{"ad_info":{"province":"P","city":"C","district":"D"}}})",
         "P·C·D"},
        {R"({"message":"Success","result":{"ad_info":{"province":"P","city":"C"}}})", "P·C·<nil>"},
        {R"({"message":"Success","result":{"ad_info":{"province":"P","city":"","district":""}}})",
         "P"},
        {R"({"message":"Success","result":{"ad_info":{"province":"","city":"","district":""}}})",
         ""},
        {R"({"message":"Success","result":{"ad_info":{"province":1,"city":null,"district":"D"}}})",
         "1·<nil>·D"},
        {R"({"message":"Success","result":{"ad_info":"x"}})", std::nullopt},
        {R"({"message":"Success","result":[]})", std::nullopt},
        {R"({"message":"success","result":{"ad_info":{}}})", std::nullopt},
        {R"({"result":{"ad_info":{}}})", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocationFromAnswer(json::parse(c.answer)), c.place) << c.answer;
    }
}
