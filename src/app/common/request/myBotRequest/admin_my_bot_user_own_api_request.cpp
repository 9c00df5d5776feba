/*
 * Describes how the back office's requests on custom APIs are read, from the API itself down to
 * the preset options of its parameters. API and button tables are put together from the shared
 * field lists, while the form item's table is generated slot by slot from its six ParamGroup
 * bases. Params() then turns those separately typed groups of a bound record into one array that
 * can be looped over. The tables are built on the first call and shared by reference.
 */
#include "app/common/request/myBotRequest/admin_my_bot_user_own_api_request.hpp"

#include <utility>

#include "app/common/request/myBotRequest/admin_fields.hpp"

namespace admin::myBotRequest {

using zv::http::Field;
using zv::http::Schema;

namespace {

using SlotRecord = UpdateMyBotUserOwnApiFormItem;

// The four fields of slot N, named by its ordinal word ("first_param_name", ...).
template <int N>
void AddParamFields(Fields<SlotRecord>& fields) {
    using G = ParamGroup<N>;
    // N counts from 1 and the array from 0: N = 1 gives "first_param_" and N = 6 gives
    // "sixth_param_". An N outside 1 to 6 would index outside the array.
    const std::string prefix = std::string(kParamOrdinals[N - 1]) + "_param_";
    // The members are named through G because the six bases use the same names, so
    // &SlotRecord::Name would be ambiguous.
    fields.push_back(Field(prefix + "name", &G::Name));
    fields.push_back(Field(prefix + "placeholder", &G::Placeholder));
    fields.push_back(Field(prefix + "default_value", &G::DefaultValue));
    fields.push_back(Field(prefix + "type", &G::Type));
}

// Copies a group into the type that is the same for every slot. The order must follow the members
// of ParamValues: swapping two of the strings would still compile.
template <int N>
ParamValues ValuesOf(const ParamGroup<N>& g) {
    return {g.Name, g.Placeholder, g.DefaultValue, g.Type};
}

}  // namespace

const Schema<AddMyBotUserOwnApi>& AddMyBotUserOwnApi::Schema() {
    using R = AddMyBotUserOwnApi;
    // With an empty head, the list is just the 29 shared API fields.
    static const zv::http::Schema<R> s{"AddMyBotUserOwnApi", UserOwnApiFieldList<R>({})};
    return s;
}

const Schema<UpdateMyBotUserOwnApi>& UpdateMyBotUserOwnApi::Schema() {
    using R = UpdateMyBotUserOwnApi;
    // 31 fields: id, the 29 shared ones, then status, which this record declares itself, unlike
    // the button updates.
    static const zv::http::Schema<R> s{
        "UpdateMyBotUserOwnApi",
        WithStatus<R>(UserOwnApiFieldList<R>({Field("id", &R::Id).Required("ID不能为空")}))};
    return s;
}

const Schema<DeleteMyBotUserOwnApi>& DeleteMyBotUserOwnApi::Schema() {
    static const auto s = IdSchema<DeleteMyBotUserOwnApi>("DeleteMyBotUserOwnApi", "ID不能为空");
    return s;
}

const Schema<AddMyBotUserOwnApiButton>& AddMyBotUserOwnApiButton::Schema() {
    using R = AddMyBotUserOwnApiButton;
    static const zv::http::Schema<R> s{
        "AddMyBotUserOwnApiButton",
        ButtonFieldList<R>(
            {Field("my_bot_user_own_api_id", &R::MyBotUserOwnApiId).Required("所属接口id不能为空")},
            "按钮业务类型不能为空")};
    return s;
}

const Schema<UpdateMyBotUserOwnApiButton>& UpdateMyBotUserOwnApiButton::Schema() {
    using R = UpdateMyBotUserOwnApiButton;
    static const zv::http::Schema<R> s{
        "UpdateMyBotUserOwnApiButton",
        WithStatus<R>(ButtonFieldList<R>(
            {Field("id", &R::Id).Required("ID不能为空"),
             Field("my_bot_user_own_api_id", &R::MyBotUserOwnApiId).Required("所属接口ID不能为空")},
            "业务类型不能为空"))};
    return s;
}

const Schema<DeleteMyBotUserOwnApiButton>& DeleteMyBotUserOwnApiButton::Schema() {
    static const auto s =
        IdSchema<DeleteMyBotUserOwnApiButton>("DeleteMyBotUserOwnApiButton", "ID不能为空");
    return s;
}

const Schema<UpdateMyBotUserOwnApiFormItem>& UpdateMyBotUserOwnApiFormItem::Schema() {
    // The lambda runs once, as the static's initialiser, so the list can be filled by statements
    // while the finished table stays const. It ends with 1 + 6 * 4 = 25 fields.
    static const zv::http::Schema<SlotRecord> s = [] {
        Fields<SlotRecord> fields{Field("my_bot_user_own_api_id", &SlotRecord::MyBotUserOwnApiId)
                                      .Required("所属接口ID不能为空")};
        // A template argument must be a constant, so the slots are written out rather than looped
        // over with a variable. A seventh slot would also need a word in kParamOrdinals, a base in
        // the record and a place in Params().
        AddParamFields<1>(fields);
        AddParamFields<2>(fields);
        AddParamFields<3>(fields);
        AddParamFields<4>(fields);
        AddParamFields<5>(fields);
        AddParamFields<6>(fields);
        return zv::http::Schema<SlotRecord>{"UpdateMyBotUserOwnApiFormItem", std::move(fields)};
    }();
    return s;
}

std::array<ParamValues, 6> UpdateMyBotUserOwnApiFormItem::Params() const {
    // N is given explicitly because the record derives from six ParamGroup types, and deducing it
    // from *this would be ambiguous. Index 0 holds slot 1, in step with kParamOrdinals.
    return {ValuesOf<1>(*this), ValuesOf<2>(*this), ValuesOf<3>(*this),
            ValuesOf<4>(*this), ValuesOf<5>(*this), ValuesOf<6>(*this)};
}

const Schema<AddMyBotUserOwnApiFormItemOption>& AddMyBotUserOwnApiFormItemOption::Schema() {
    using R = AddMyBotUserOwnApiFormItemOption;
    static const zv::http::Schema<R> s{
        "AddMyBotUserOwnApiFormItemOption",
        {
            Field("my_bot_user_own_api_form_item_id", &R::MyBotUserOwnApiFormItemId)
                .Required("所属接口参数ID不能为空"),
            Field("label", &R::Label).Required("选项名不能为空"),
            Field("value", &R::Value).Required("选项值不能为空"),
        }};
    return s;
}

const Schema<UpdateMyBotUserOwnApiFormItemOption>& UpdateMyBotUserOwnApiFormItemOption::Schema() {
    using R = UpdateMyBotUserOwnApiFormItemOption;
    // The option's id travels under a long name of its own here, while the delete record takes it
    // as plain id through ById.
    static const zv::http::Schema<R> s{
        "UpdateMyBotUserOwnApiFormItemOption",
        {
            Field("my_bot_user_own_api_form_item_option_id", &R::MyBotUserOwnApiFormItemOptionId)
                .Required("所属接口参数的预选项ID不能为空"),
            Field("label", &R::Label).Required("选项名不能为空"),
            Field("value", &R::Value).Required("选项值不能为空"),
            Field("weight", &R::Weight),
            Field("status", &R::Status),
        }};
    return s;
}

const Schema<DeleteMyBotUserOwnApiFormItemOption>& DeleteMyBotUserOwnApiFormItemOption::Schema() {
    static const auto s = IdSchema<DeleteMyBotUserOwnApiFormItemOption>(
        "DeleteMyBotUserOwnApiFormItemOption", "所属接口参数的预选项ID不能为空");
    return s;
}

}  // namespace admin::myBotRequest
