#pragma once
// The back office's requests on custom APIs, their buttons, parameter slots and preset options.
#include <array>
#include <cstdint>
#include <string>

#include "app/common/request/myBotRequest/admin_my_bot_request.hpp"
#include "app/models/myBotModel/button_fields.hpp"
#include "app/models/myBotModel/user_own_api_fields.hpp"
#include "platform/http/binding.hpp"

namespace admin::myBotRequest {

// The API fields as the row has them, and five fields that are accepted and not used.
struct AddMyBotUserOwnApi : myBotModel::UserOwnApiFields {
    int64_t FirstQueryParamLength = 0;
    int64_t SecondQueryParamLength = 0;
    std::string FirstQueryParamName;
    std::string SecondQueryParamName;
    std::string ThirdQueryParamName;
    static const zv::http::Schema<AddMyBotUserOwnApi>& Schema();
};

struct UpdateMyBotUserOwnApi : ById, AddMyBotUserOwnApi {
    int64_t Status = 0;
    static const zv::http::Schema<UpdateMyBotUserOwnApi>& Schema();
};

struct DeleteMyBotUserOwnApi : ById {
    static const zv::http::Schema<DeleteMyBotUserOwnApi>& Schema();
};

struct AddMyBotUserOwnApiButton : myBotModel::ButtonFields {
    int64_t MyBotUserOwnApiId = 0;
    static const zv::http::Schema<AddMyBotUserOwnApiButton>& Schema();
};

struct UpdateMyBotUserOwnApiButton : ById, AddMyBotUserOwnApiButton {
    static const zv::http::Schema<UpdateMyBotUserOwnApiButton>& Schema();
};

struct DeleteMyBotUserOwnApiButton : ById {
    static const zv::http::Schema<DeleteMyBotUserOwnApiButton>& Schema();
};

// The slots' ordinal words, first to sixth, as the slot fields and slot rows name them.
inline constexpr std::array<const char*, 6> kParamOrdinals = {"first",  "second", "third",
                                                              "fourth", "fifth",  "sixth"};

// The values of one parameter slot.
struct ParamValues {
    std::string Name;
    std::string Placeholder;
    std::string DefaultValue;
    int64_t Type = 0;
};

// The group of slot N (1 to 6): a type of its own per slot, so that each field is a member of
// the record.
template <int N>
struct ParamGroup {
    std::string Name;
    std::string Placeholder;
    std::string DefaultValue;
    int64_t Type = 0;
};

struct UpdateMyBotUserOwnApiFormItem : ParamGroup<1>,
                                       ParamGroup<2>,
                                       ParamGroup<3>,
                                       ParamGroup<4>,
                                       ParamGroup<5>,
                                       ParamGroup<6> {
    int64_t MyBotUserOwnApiId = 0;
    static const zv::http::Schema<UpdateMyBotUserOwnApiFormItem>& Schema();

    // The six groups by slot, first to sixth.
    std::array<ParamValues, 6> Params() const;
};

struct AddMyBotUserOwnApiFormItemOption {
    int64_t MyBotUserOwnApiFormItemId = 0;
    std::string Label;
    std::string Value;
    static const zv::http::Schema<AddMyBotUserOwnApiFormItemOption>& Schema();
};

struct UpdateMyBotUserOwnApiFormItemOption {
    int64_t MyBotUserOwnApiFormItemOptionId = 0;
    std::string Label;
    std::string Value;
    int64_t Weight = 0;
    int64_t Status = 0;
    static const zv::http::Schema<UpdateMyBotUserOwnApiFormItemOption>& Schema();
};

struct DeleteMyBotUserOwnApiFormItemOption : ById {
    static const zv::http::Schema<DeleteMyBotUserOwnApiFormItemOption>& Schema();
};

}  // namespace admin::myBotRequest
