/*
 * Creates the numbered parameter slots of a custom API in one transaction, and separately trims a
 * list of strings in place so that no value follows a gap. The two functions share no state.
 */
#include "app/services/app/admin/myBotService/user_own_api_parts.hpp"

#include "app/common/request/myBotRequest/admin_my_bot_user_own_api_request.hpp"
#include "app/models/myBotModel/my_bot_user_own_api.hpp"
#include "app/services/common/database.hpp"

namespace admin::myBotService {

zv::Status InsertTemplateSlots(int64_t apiId) {
    auto db = services::DB();
    if (!db) return db.error();
    return db.value()->Transaction([&](zv::db::Session& tx) -> zv::Status {
        for (int64_t index = 1; index <= 6; ++index) {
            myBotModel::MyBotUserOwnApiFormItem slot;
            slot.MyBotUserOwnApiId = apiId;
            slot.ParamIndex = index;
            // The ordinals array counts from 0 and the slots from 1, so slot 1 takes entry 0 and
            // slot 6 takes entry 5.
            slot.ParamIndexName = std::string(myBotRequest::kParamOrdinals[index - 1]) + "_param";
            slot.Type = 1;
            if (auto failed = myBotModel::MyBotUserOwnApiFormItemTable().Insert(tx, slot);
                !failed.ok())
                return failed;
        }
        return std::nullopt;
    });
}

void KeepLeadingRun(std::initializer_list<std::string*> values) {
    bool cut = false;
    for (std::string* v : values) {
        if (cut) {
            v->clear();
        } else if (v->empty()) {
            // The first empty value sets the flag and later ones are cleared: "a", "", "c" becomes
            // "a", "", "".
            cut = true;
        }
    }
}

}  // namespace admin::myBotService
