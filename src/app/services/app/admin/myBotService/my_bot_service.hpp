/*
 * Declares one stateless service whose members answer with a Result: rows, or a report for the
 * health query, or else an error. Listings load children along with their owners. Adds, updates
 * and deletes mostly work on a single row, but adding an API also creates its slots, and the slot
 * update writes several rows. The members are spread over source files by kind of content and
 * share the row helpers.
 */
#pragma once
// The back office's administration of the bot's content: default messages, commands, custom
// APIs, their buttons, parameter slots and preset options.
#include <vector>

#include "app/common/request/myBotRequest/admin_my_bot_request.hpp"
#include "app/common/request/myBotRequest/admin_my_bot_user_own_api_request.hpp"
#include "app/models/myBotModel/my_bot_command.hpp"
#include "app/models/myBotModel/my_bot_default_message.hpp"
#include "app/models/myBotModel/my_bot_user_own_api.hpp"
#include "app/services/common/apiHealth/report.hpp"
#include "platform/core/result.hpp"

namespace admin::myBotService {

namespace req = admin::myBotRequest;
using myBotModel::MyBotCommand;
using myBotModel::MyBotCommandButton;
using myBotModel::MyBotDefaultMessage;
using myBotModel::MyBotDefaultMessageButton;
using myBotModel::MyBotUserOwnApi;
using myBotModel::MyBotUserOwnApiButton;
using myBotModel::MyBotUserOwnApiFormItem;
using myBotModel::MyBotUserOwnApiFormItemOption;

// Has no fields and const members, so a call leaves nothing behind in the object.
class MyBotService {
  public:
    // Gives messages of any status, heaviest first and, at equal weight, highest id first.
    zv::Result<std::vector<MyBotDefaultMessage>> GetMyBotDefaultMessages() const;
    zv::Result<MyBotDefaultMessage> AddMyBotDefaultMessage(
        const req::AddMyBotDefaultMessage&) const;
    // The request replaces content, weight and status; a missing id is an error, not an insert.
    zv::Result<MyBotDefaultMessage> UpdateMyBotDefaultMessage(
        const req::UpdateMyBotDefaultMessage&) const;
    zv::Result<MyBotDefaultMessage> DeleteMyBotDefaultMessage(
        const req::DeleteMyBotDefaultMessage&) const;
    zv::Result<MyBotDefaultMessageButton> AddMyBotDefaultMessageButton(
        const req::AddMyBotDefaultMessageButton&) const;
    zv::Result<MyBotDefaultMessageButton> UpdateMyBotDefaultMessageButton(
        const req::UpdateMyBotDefaultMessageButton&) const;
    zv::Result<MyBotDefaultMessageButton> DeleteMyBotDefaultMessageButton(
        const req::DeleteMyBotDefaultMessageButton&) const;

    zv::Result<std::vector<MyBotCommand>> GetMyBotCommands() const;
    // Refuses a command text that some row already has.
    zv::Result<MyBotCommand> AddMyBotCommand(const req::AddMyBotCommand&) const;
    zv::Result<MyBotCommand> UpdateMyBotCommand(const req::UpdateMyBotCommand&) const;
    zv::Result<MyBotCommand> DeleteMyBotCommand(const req::DeleteMyBotCommand&) const;
    zv::Result<MyBotCommandButton> AddMyBotCommandButton(const req::AddMyBotCommandButton&) const;
    zv::Result<MyBotCommandButton> UpdateMyBotCommandButton(
        const req::UpdateMyBotCommandButton&) const;
    zv::Result<MyBotCommandButton> DeleteMyBotCommandButton(
        const req::DeleteMyBotCommandButton&) const;

    // Not a pure read: it may insert slots for APIs that lack them, and fails if that insert
    // fails.
    zv::Result<std::vector<MyBotUserOwnApi>> GetMyBotUserOwnApis() const;
    // Can return an error although the API row is stored, namely when adding its slots fails.
    zv::Result<MyBotUserOwnApi> AddMyBotUserOwnApi(const req::AddMyBotUserOwnApi&) const;
    // A request without RequirePrice is stored with price 0.
    zv::Result<MyBotUserOwnApi> UpdateMyBotUserOwnApi(const req::UpdateMyBotUserOwnApi&) const;
    zv::Result<MyBotUserOwnApi> DeleteMyBotUserOwnApi(const req::DeleteMyBotUserOwnApi&) const;
    zv::Result<MyBotUserOwnApiButton> AddMyBotUserOwnApiButton(
        const req::AddMyBotUserOwnApiButton&) const;
    zv::Result<MyBotUserOwnApiButton> UpdateMyBotUserOwnApiButton(
        const req::UpdateMyBotUserOwnApiButton&) const;
    zv::Result<MyBotUserOwnApiButton> DeleteMyBotUserOwnApiButton(
        const req::DeleteMyBotUserOwnApiButton&) const;
    // Sets the slots of one API in one call and answers with the API, its slots and their options.
    zv::Result<MyBotUserOwnApi> UpdateMyBotUserOwnApiFormItem(
        const req::UpdateMyBotUserOwnApiFormItem&) const;
    zv::Result<MyBotUserOwnApiFormItemOption> AddMyBotUserOwnApiFormItemOption(
        const req::AddMyBotUserOwnApiFormItemOption&) const;
    zv::Result<MyBotUserOwnApiFormItemOption> UpdateMyBotUserOwnApiFormItemOption(
        const req::UpdateMyBotUserOwnApiFormItemOption&) const;
    zv::Result<MyBotUserOwnApiFormItemOption> DeleteMyBotUserOwnApiFormItemOption(
        const req::DeleteMyBotUserOwnApiFormItemOption&) const;

    // Calls, failures by kind and durations of every API over the last 24 hours.
    zv::Result<apiHealth::HealthReport> GetMyBotUserOwnApisHealth() const;
};

// Inline, so the files that include this header share one object.
inline const MyBotService Service;

}  // namespace admin::myBotService
