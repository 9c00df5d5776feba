/*
 * Builds the four table descriptors behind custom APIs. They form a tree: an API has buttons and
 * form items, and a form item has options; each child table stores its parent's id, and each
 * parent names that column in a HasMany relation. An accessor constructs its descriptor on the
 * first call and hands out the same const object afterwards. Small local helpers cover the column
 * shapes that recur, and the instantiations at the end emit the template code for the four row
 * types.
 */
#include "app/models/myBotModel/my_bot_user_own_api.hpp"
#include "app/models/common/columns.hpp"

#include "app/models/myBotModel/buttons.hpp"

namespace myBotModel {

using namespace zv::db;

namespace {

// Works for a row type with an int64_t Status member. The position of the column follows from
// where the caller places this call, which is why status and weight have separate helpers.
template <class T>
void AddStatus(Table<T>& t) {
    t.Col(&T::Status, {.name = "status",
                       .type = BigInt(),
                       .notNull = true,
                       .def = Value(int64_t{1}),
                       .comment = "状态"});
}

// The default 0 is wrapped as int64_t explicitly, so the Value is built from a 64-bit integer and
// not from an int.
template <class T>
void AddWeight(Table<T>& t) {
    t.Col(&T::Weight, {.name = "weight",
                       .type = BigInt(),
                       .notNull = true,
                       .def = Value(int64_t{0}),
                       .comment = "权重"});
}

// Makes a Varchar column that sets neither notNull nor a default, so it fits optional texts;
// required ones are written out in full. The strings are taken by value and moved into the Column.
Column Text191(std::string name, std::string comment) {
    return {.name = std::move(name), .type = Varchar(), .comment = std::move(comment)};
}

}  // namespace

const Table<MyBotUserOwnApiButton>& MyBotUserOwnApiButtonTable() {
    static const Table<MyBotUserOwnApiButton> table = [] {
        using B = MyBotUserOwnApiButton;
        Table<B> t("my_bot_user_own_api_buttons");
        models::AddId(t);
        // The form item table has a column of the same name, and MyBotUserOwnApiTable uses that
        // one name as the key of both relations.
        t.Col(&B::MyBotUserOwnApiId, {.name = "my_bot_user_own_api_id",
                                      .type = BigInt(),
                                      .notNull = true,
                                      .comment = "自定义接口ID"});
        AddButtonHead(t);
        AddButtonTail(t);
        // These buttons carry timestamps, unlike those of commands and default messages, so the
        // struct also derives from models::Timestamps.
        models::AddTimestamps(t);
        models::AddSoftDeletes(t, "my_bot_user_own_api_buttons");
        return t;
    }();
    return table;
}

const Table<MyBotUserOwnApiFormItemOption>& MyBotUserOwnApiFormItemOptionTable() {
    static const Table<MyBotUserOwnApiFormItemOption> table = [] {
        using O = MyBotUserOwnApiFormItemOption;
        Table<O> t("my_bot_user_own_api_form_item_options");
        models::AddId(t);
        // Points to the form item, not to the API; an option reaches its API through the item's
        // own my_bot_user_own_api_id.
        t.Col(&O::MyBotUserOwnApiFormItemId, {.name = "my_bot_user_own_api_form_item_id",
                                              .type = BigInt(),
                                              .notNull = true,
                                              .comment = "自定义接口参数的ID"});
        t.Col(&O::Label, Text191("label", "标签"));
        // O::Value is the string member of the option and has nothing to do with zv::db::Value,
        // which wraps column defaults.
        t.Col(&O::Value, {.name = "value", .type = Varchar(), .notNull = true, .comment = "值"});
        AddWeight(t);  // weight before status in this table
        AddStatus(t);
        models::AddTimestamps(t);
        models::AddSoftDeletes(t, "my_bot_user_own_api_form_item_options");
        return t;
    }();
    return table;
}

const Table<MyBotUserOwnApiFormItem>& MyBotUserOwnApiFormItemTable() {
    static const Table<MyBotUserOwnApiFormItem> table = [] {
        using F = MyBotUserOwnApiFormItem;
        Table<F> t("my_bot_user_own_api_form_items");
        models::AddId(t);
        t.Col(&F::MyBotUserOwnApiId, {.name = "my_bot_user_own_api_id",
                                      .type = BigInt(),
                                      .notNull = true,
                                      .comment = "自定义接口的ID"});
        t.Col(&F::Placeholder, Text191("placeholder", "预输入提示的文本"));
        t.Col(&F::DefaultValue, Text191("default_value", "接口默认值"));
        t.Col(&F::ParamName, Text191("param_name", "参数键名"));
        // The column may be NULL, but ParamIndex is a plain int64_t and has no separate state for
        // that; 0 is its initial value.
        t.Col(&F::ParamIndex, {.name = "param_index", .type = BigInt(), .comment = "参数序数"});
        t.Col(&F::ParamIndexName, Text191("param_index_name", "参数序数键名"));
        // New rows default to type 1 in the database, while the struct member starts at 0.
        t.Col(&F::Type, {.name = "type",
                         .type = BigInt(),
                         .notNull = true,
                         .def = Value(int64_t{1}),
                         .comment = "输入框类型"});
        AddStatus(t);
        AddWeight(t);
        // Second level of the tree: the options hang on the item, and the accessor is passed as a
        // function, not called here.
        t.HasMany(&F::Options, "options", "my_bot_user_own_api_form_item_id",
                  &MyBotUserOwnApiFormItemOptionTable);
        models::AddTimestamps(t);
        models::AddSoftDeletes(t, "my_bot_user_own_api_form_items");
        return t;
    }();
    return table;
}

const Table<MyBotUserOwnApi>& MyBotUserOwnApiTable() {
    static const Table<MyBotUserOwnApi> table = [] {
        using A = MyBotUserOwnApi;
        Table<A> t("my_bot_user_own_apis");
        models::AddId(t);
        t.Col(&A::Command,
              {.name = "command", .type = Varchar(), .notNull = true, .comment = "触发指令"});
        // Stored as text under one of the three names in the column comment. It has no default, so
        // a row has to state its rule.
        t.Col(
            &A::MatchingRule,
            {.name = "matching_rule",
             .type = Varchar(),
             .notNull = true,
             .comment = "匹配规则(三种类型：ExactMatchWithParam，ExactMatch，SubstringMatching)"});
        t.Col(&A::Url, {.name = "url", .type = Varchar(), .notNull = true, .comment = "接口地址"});
        // The column name desc is a reserved word in SQL, so handwritten queries have to quote it.
        t.Col(&A::Desc, {.name = "desc",
                         .type = Varchar(),
                         .notNull = true,
                         .def = Value("管理员没有填写此接口的描述信息哦"),
                         .comment = "接口描述"});
        t.Col(&A::SubmitButtonText, {.name = "submit_button_text",
                                     .type = Varchar(),
                                     .notNull = true,
                                     .def = Value("提交"),
                                     .comment = "按钮文本"});
        t.Col(&A::StartingExecution, Text191("starting_execution", "接口提示，留空不提示"));
        t.Col(&A::Methods, {.name = "methods",
                            .type = Varchar(),
                            .notNull = true,
                            .def = Value("GET"),
                            .comment = "请求方法"});
        t.Col(&A::JsonResponse, {.name = "json_response",
                                 .type = Varchar(),
                                 .notNull = true,
                                 .def = Value("Zelvar"),
                                 .comment = "接口响应示例"});
        // With the defaults of this column and the next, an API requires no payment and has price
        // 0.
        t.Col(&A::RequirePrice, {.name = "require_price",
                                 .type = Boolean(),
                                 .notNull = true,
                                 .def = Value(false),
                                 .comment = "接口是否需要付费"});
        t.Col(&A::Price, {.name = "price",
                          .type = BigInt(),
                          .notNull = true,
                          .def = Value(int64_t{0}),
                          .comment = "价格"});
        t.Col(&A::AuthorizationName, Text191("authorization_name", "令牌名称"));
        // Text191 has no parameter for the secret flag, so the column is kept in a variable and
        // marked before Col receives it. Setting the flag after the Col call could leave the
        // descriptor with an unmarked column.
        Column token = Text191("token", "鉴权令牌");
        token.secret = true;
        t.Col(&A::Token, token);
        // Neither notNull nor a default is set, unlike require_price above. The member is a plain
        // bool, so it cannot tell NULL from false.
        t.Col(&A::RequireQueryParam,
              {.name = "require_query_param", .type = Boolean(), .comment = "是否需要参数"});
        // The one Text column of this table; the other reply templates below are Varchar and thus
        // have a bounded length.
        t.Col(&A::Content,
              {.name = "content", .type = Text(), .comment = "返回文本内容（需要模板字符串占位）"});
        t.Col(&A::ImageUrl, Text191("image_url", "返回图片内容（需要模板字符串占位）"));
        t.Col(&A::Images, Text191("images", "返回图片数组的占位"));
        t.Col(&A::VideoUrl, Text191("video_url", "返回视频内容（需要模板字符串占位）"));
        t.Col(&A::AudioUrl, Text191("audio_url", "返回语音内容（需要模板字符串占位）"));
        t.Col(&A::Data, Text191("data", "返回对象类型内容（需要模板字符串占位）"));
        // The six key placeholders are separate columns, not a list. A seventh would need a member
        // in UserOwnApiFields as well as a line here.
        t.Col(&A::FirstKeyValue, Text191("first_key_value", "返回对象数组的第一个键占位"));
        t.Col(&A::SecondKeyValue, Text191("second_key_value", "返回对象数组的第二个键占位"));
        t.Col(&A::ThirdKeyValue, Text191("third_key_value", "返回对象数组的第三个键占位"));
        t.Col(&A::FourthKeyValue, Text191("fourth_key_value", "返回对象数组的第四个键占位"));
        t.Col(&A::FifthKeyValue, Text191("fifth_key_value", "返回对象数组的第五个键占位"));
        t.Col(&A::SixthKeyValue, Text191("sixth_key_value", "返回对象数组的第六个键占位"));
        AddStatus(t);
        // Both relations use the same key name, but each looks for it in its own child table.
        // Buttons and form items are therefore independent of each other.
        t.HasMany(&A::Buttons, "buttons", "my_bot_user_own_api_id", &MyBotUserOwnApiButtonTable);
        t.HasMany(&A::FormItems, "form_items", "my_bot_user_own_api_id",
                  &MyBotUserOwnApiFormItemTable);
        models::AddTimestamps(t);
        models::AddSoftDeletes(t, "my_bot_user_own_apis");
        return t;
    }();
    return table;
}

}  // namespace myBotModel

// These follow the accessors and stand at global scope, as the language requires for templates of
// another namespace.
template class zv::db::Table<myBotModel::MyBotUserOwnApiButton>;
template class zv::db::Query<myBotModel::MyBotUserOwnApiButton>;
template class zv::db::Table<myBotModel::MyBotUserOwnApiFormItemOption>;
template class zv::db::Query<myBotModel::MyBotUserOwnApiFormItemOption>;
template class zv::db::Table<myBotModel::MyBotUserOwnApiFormItem>;
template class zv::db::Query<myBotModel::MyBotUserOwnApiFormItem>;
template class zv::db::Table<myBotModel::MyBotUserOwnApi>;
template class zv::db::Query<myBotModel::MyBotUserOwnApi>;
