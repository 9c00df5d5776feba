/*
 * Follows a JSON body through binding and rule checks to the single message a user gets.
 * MessageFor builds a request, binds it into a Sample and passes the failure to GetErrorMsg; other
 * tests build a BindError by hand or apply rules directly. Sample's schema supplies field order,
 * rules and texts, while Bare has none and shows the fallback. The fixture calls
 * InitializeValidator before each test, ahead of any rule.
 */
#include "app/common/request/validator/validator.hpp"

#include <gtest/gtest.h>

#include "bootstraps/validator.hpp"
#include "platform/http/binding.hpp"

namespace {

// A request record shaped like the installer's forms, with one rule that has no message.
struct Sample {
    std::string Driver;
    int64_t Port = 0;
    std::string Host;
    std::string Phone;

    // Built on the first call and shared afterwards. The order of the fields decides which message
    // wins: an empty object fails driver, port and host, and driver is reported.
    static const zv::http::Schema<Sample>& Schema() {
        using zv::http::Field;
        static const zv::http::Schema<Sample> schema{
            "Sample",
            {
                Field("driver", &Sample::Driver).Required("查询凭证不能为空"),
                Field("port", &Sample::Port).Required("端口号不能为空"),
                Field("host", &Sample::Host).Required("主机地址不能为空"),
                Field("phone", &Sample::Phone).Rule("mobile"),
            }};
        return schema;
    }
};

// The same fields without a message table.
struct Bare {
    std::string Driver;
};

class GetErrorMsg : public ::testing::Test {
  protected:
    void SetUp() override { bootstraps::InitializeValidator(); }

    // Returns nullopt when the body binds, so a row that wrongly passes is told apart from one
    // with an empty message.
    static std::optional<std::string> MessageFor(const std::string& body) {
        zv::http::Request req;
        req.method = "POST";
        req.path = "/zv/install/set_mysql";
        req.body = body;
        req.headers.Set("Content-Type", "application/json");
        // The request is moved into the context, so it has to be complete before this line.
        zv::http::Context c(std::move(req));
        Sample record;
        auto err = zv::http::BindJSON(c, record);
        if (!err) return std::nullopt;
        return validator::GetErrorMsg(record, *err);
    }
};

// Valid remainder for rows that vary driver or port. It has no braces and no leading comma; the
// row adds them.
constexpr const char* kValidRest = R"("host":"db","phone":"13912345678")";

}  // namespace

TEST_F(GetErrorMsg, MessagesByFirstFailingFieldOrMalformedInput) {
    struct Case {
        std::string body;
        std::string want;
    };
    const std::string rest = kValidRest;
    // Broken JSON, a wrong type or text after the object gives the general format message,
    // whatever the field. Only a body that decodes reaches the rules, where port 0 counts as not
    // given. 9223372036854775808 is one more than an int64 can hold.
    const Case cases[] = {
        {"{}", "查询凭证不能为空"},
        {R"({"port":3306,"host":"db"})", "查询凭证不能为空"},
        {R"({"driver":"mysql","port":0,)" + rest + "}", "端口号不能为空"},
        {R"({"driver":"mysql","port":3306,"host":""})", "主机地址不能为空"},
        {R"({"driver":"mysql","port":"3306",)" + rest + "}", "参数格式或类型错误"},
        {R"({"driver":1,"port":3306,)" + rest + "}", "参数格式或类型错误"},
        {R"({"driver":"mysql","port":3306.5,)" + rest + "}", "参数格式或类型错误"},
        {"not json", "参数格式或类型错误"},
        {"", "参数格式或类型错误"},
        {"[1,2]", "参数格式或类型错误"},
        {R"("text")", "参数格式或类型错误"},
        {R"({"driver":"mysql")", "参数格式或类型错误"},
        // A rule without a message: the engine's text with the JSON name.
        {R"({"driver":"mysql","port":3306,"host":"db","phone":"12912345678"})",
         "Key: 'Sample.phone' Error:Field validation for 'phone' failed on the 'mobile' tag"},
        // A nested value where a field wants a scalar, and a number too large for the field.
        {R"({"driver":{"a":1},"port":3306,)" + rest + "}", "参数格式或类型错误"},
        {R"({"driver":"mysql","port":9223372036854775808,)" + rest + "}", "参数格式或类型错误"},
        {R"({"driver":"mysql","port":3306,)" + rest + "} x", "参数格式或类型错误"},
    };
    for (const auto& c : cases) {
        auto msg = MessageFor(c.body);
        // Stops here if there is no message, since the next line dereferences it.
        ASSERT_TRUE(msg.has_value()) << c.body;
        EXPECT_EQ(*msg, c.want) << c.body;
    }
}

TEST_F(GetErrorMsg, ValidRecordBindsWithoutFailure) {
    zv::http::Request req;
    req.method = "POST";
    // Keys match without regard to case, later keys win, unknown keys and their nested values
    // are skipped, null leaves a field as it is.
    req.body = R"({"DRIVER":"x","driver":"mysql","port":3306,"extra":{"port":[1,{"a":2}]},)"
               R"("host":"db","Host":null,"phone":"13912345678"})";
    req.headers.Set("Content-Type", "application/json; charset=utf-8");
    zv::http::Context c(std::move(req));
    Sample record;
    // The media type carries a charset parameter and must still be taken as JSON.
    EXPECT_FALSE(zv::http::Bind(c, record).has_value());
    EXPECT_EQ(record.Driver, "mysql");
    EXPECT_EQ(record.Port, 3306);
    EXPECT_EQ(record.Host, "db");
}

TEST_F(GetErrorMsg, RecordWithoutTableGetsTheEngineText) {
    zv::http::BindError err{{{"driver", "required", "Bare"}}, ""};
    EXPECT_EQ(
        validator::GetErrorMsg(Bare{}, err),
        "Key: 'Bare.driver' Error:Field validation for 'driver' failed on the 'required' tag");
    // With no failed rule in the list there is nothing to name, so the format message is used.
    EXPECT_EQ(validator::GetErrorMsg(Bare{}, zv::http::BindError{{}, ""}), "参数格式或类型错误");
}

TEST_F(GetErrorMsg, OnlyTheFirstFailureCounts) {
    // The list reverses the schema order, and host still wins: the order of the failures decides,
    // not that of the fields.
    zv::http::BindError err{{{"host", "required", "Sample"}, {"driver", "required", "Sample"}}, ""};
    EXPECT_EQ(validator::GetErrorMsg(Sample{}, err), "主机地址不能为空");
}

// The text must be exactly eleven ASCII digits with an accepted prefix: 162 passes, 160 does not.
// Nothing is trimmed or converted, so a leading blank, a trailing line feed, a country code and
// full-width digits all fail.
TEST_F(GetErrorMsg, MobileRuleTable) {
    struct Case {
        std::string text;
        bool passes;
    };
    const Case cases[] = {
        {"13912345678", true},
        {"13012345678", true},
        {"14512345678", true},
        {"15012345678", true},
        {"15912345678", true},
        {"16212345678", true},
        {"17812345678", true},
        {"18012345678", true},
        {"19912345678", true},
        {"12912345678", false},
        {"1391234567", false},
        {"139123456789", false},
        {"14212345678", false},
        {"15412345678", false},
        {"16012345678", false},
        {"17912345678", false},
        {"19412345678", false},
        {"1391234567a", false},
        {" 13912345678", false},
        {"13912345678\n", false},
        {"", false},
        {"+8613912345678", false},
        {"１３９１２３４５６７８", false},
    };
    for (const auto& c : cases) {
        // Holds a pointer to the row's text, not a copy.
        zv::http::FieldValue value = &c.text;
        EXPECT_EQ(zv::http::validation::FirstFailingRule(value, "mobile").empty(), c.passes)
            << c.text;
    }
    // The digits would pass as text, but the rule refuses a number.
    const int64_t number = 13912345678;
    EXPECT_EQ(zv::http::validation::FirstFailingRule(&number, "mobile"), "mobile");
}

// Zero, false and the empty text count as not given, so a required flag can only be true. Rules
// run from left to right and the first failure is returned: the empty text would fail mobile too
// but reports required. An empty result means that all rules passed.
TEST_F(GetErrorMsg, RequiredFailsForZeroValuesOnly) {
    const std::string empty, text = "x";
    const int64_t zero = 0, one = 1;
    const bool no = false, yes = true;
    using zv::http::validation::FirstFailingRule;
    EXPECT_EQ(FirstFailingRule(&empty, "required"), "required");
    EXPECT_EQ(FirstFailingRule(&zero, "required"), "required");
    EXPECT_EQ(FirstFailingRule(&no, "required"), "required");
    EXPECT_EQ(FirstFailingRule(&text, "required"), "");
    EXPECT_EQ(FirstFailingRule(&one, "required"), "");
    EXPECT_EQ(FirstFailingRule(&yes, "required"), "");
    EXPECT_EQ(FirstFailingRule(&text, "required,mobile"), "mobile");
    EXPECT_EQ(FirstFailingRule(&empty, "required,mobile"), "required");
}
