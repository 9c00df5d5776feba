/*
 * Declares the row structs of custom APIs and of the records below them, with the accessors of
 * their table descriptors. The structs run from the leaves to the root, so that each parent can
 * name its child type in a vector. Children refer upwards by a stored id, and parents refer
 * downwards by optional vectors that are filled on loading. TableOf gives the descriptor that
 * belongs to a row type.
 */
#pragma once
// Custom APIs: a remote JSON service with reply templates, its buttons, its parameter slots and
// the slots' preset options.
#include <optional>
#include <string>
#include <vector>

#include "app/models/common/common.hpp"
#include "app/models/myBotModel/button_fields.hpp"
#include "app/models/myBotModel/user_own_api_fields.hpp"
#include "platform/db/table.hpp"

namespace myBotModel {

// Combines the shared button fields with the id of the owning API. The descriptor registers
// members of all these bases, so dropping a base breaks its compilation.
struct MyBotUserOwnApiButton : models::Id, models::Timestamps, models::SoftDeletes, ButtonFields {
    int64_t MyBotUserOwnApiId = 0;
};

// A preset choice for one form item, with Label and Value kept apart so that the displayed text
// may differ from the value.
struct MyBotUserOwnApiFormItemOption : models::Id, models::Timestamps, models::SoftDeletes {
    int64_t MyBotUserOwnApiFormItemId = 0;
    std::string Label;
    std::string Value;
    int64_t Weight = 0;
    int64_t Status = 0;
};

// The middle level: it belongs to an API by MyBotUserOwnApiId and owns options in turn.
struct MyBotUserOwnApiFormItem : models::Id, models::Timestamps, models::SoftDeletes {
    int64_t MyBotUserOwnApiId = 0;
    std::string Placeholder;
    std::string DefaultValue;
    std::string ParamName;
    int64_t ParamIndex = 0;
    std::string ParamIndexName;
    int64_t Type = 0;
    int64_t Status = 0;
    int64_t Weight = 0;
    std::optional<std::vector<MyBotUserOwnApiFormItemOption>> Options;  // null until loaded
};

// Most columns come from UserOwnApiFields. The two fields declared here, RequireQueryParam and
// Status, lie outside that shared set, so code that handles only the base does not touch them.
struct MyBotUserOwnApi : models::Id, models::Timestamps, models::SoftDeletes, UserOwnApiFields {
    bool RequireQueryParam = false;
    int64_t Status = 0;
    std::optional<std::vector<MyBotUserOwnApiButton>> Buttons;      // null until loaded
    // Buttons and FormItems are separate optionals, so one may be loaded while the other is still
    // null.
    std::optional<std::vector<MyBotUserOwnApiFormItem>> FormItems;  // null until loaded
};

const zv::db::Table<MyBotUserOwnApiButton>& MyBotUserOwnApiButtonTable();
// Adding a row type means adding such an overload in the same namespace, where argument-dependent
// lookup finds it.
inline const zv::db::Table<MyBotUserOwnApiButton>& TableOf(const MyBotUserOwnApiButton&) {
    return MyBotUserOwnApiButtonTable();
}
const zv::db::Table<MyBotUserOwnApiFormItemOption>& MyBotUserOwnApiFormItemOptionTable();
inline const zv::db::Table<MyBotUserOwnApiFormItemOption>& TableOf(
    const MyBotUserOwnApiFormItemOption&) {
    return MyBotUserOwnApiFormItemOptionTable();
}
const zv::db::Table<MyBotUserOwnApiFormItem>& MyBotUserOwnApiFormItemTable();
inline const zv::db::Table<MyBotUserOwnApiFormItem>& TableOf(const MyBotUserOwnApiFormItem&) {
    return MyBotUserOwnApiFormItemTable();
}
const zv::db::Table<MyBotUserOwnApi>& MyBotUserOwnApiTable();
inline const zv::db::Table<MyBotUserOwnApi>& TableOf(const MyBotUserOwnApi&) {
    return MyBotUserOwnApiTable();
}

}  // namespace myBotModel

// Their descriptors and queries are compiled once, in my_bot_user_own_api.cpp.
extern template class zv::db::Table<myBotModel::MyBotUserOwnApiButton>;
// Pairs with the definition in the .cpp; the two lists have to name the same types.
extern template class zv::db::Query<myBotModel::MyBotUserOwnApiButton>;
extern template class zv::db::Table<myBotModel::MyBotUserOwnApiFormItemOption>;
extern template class zv::db::Query<myBotModel::MyBotUserOwnApiFormItemOption>;
extern template class zv::db::Table<myBotModel::MyBotUserOwnApiFormItem>;
extern template class zv::db::Query<myBotModel::MyBotUserOwnApiFormItem>;
extern template class zv::db::Table<myBotModel::MyBotUserOwnApi>;
extern template class zv::db::Query<myBotModel::MyBotUserOwnApi>;
