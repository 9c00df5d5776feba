/*
 * Shapes the requests by inheritance: an add record holds the content, the matching update record
 * joins it with ById, and a delete record is ById alone. Each update record declares its own
 * Schema(), which hides the one inherited from the add record; without it, the add table would be
 * used and id and status would not be read.
 */
#pragma once
// The back office's requests on default messages, commands and their buttons.
#include <cstdint>
#include <string>

#include "app/models/myBotModel/button_fields.hpp"
#include "platform/http/binding.hpp"

namespace admin::myBotRequest {

// A request that names one row by its id.
struct ById {
    int64_t Id = 0;
};

struct AddMyBotDefaultMessage {
    std::string Content;
    int64_t Weight = 0;
    static const zv::http::Schema<AddMyBotDefaultMessage>& Schema();
};

struct UpdateMyBotDefaultMessage : ById, AddMyBotDefaultMessage {
    // Declared here because AddMyBotDefaultMessage has no Status; button updates inherit theirs
    // from ButtonFields.
    int64_t Status = 0;
    static const zv::http::Schema<UpdateMyBotDefaultMessage>& Schema();
};

struct DeleteMyBotDefaultMessage : ById {
    static const zv::http::Schema<DeleteMyBotDefaultMessage>& Schema();
};

// Button records carry the button fields as the rows have them; add records leave Status 0.
struct AddMyBotDefaultMessageButton : myBotModel::ButtonFields {
    int64_t MyBotDefaultMessageId = 0;
    static const zv::http::Schema<AddMyBotDefaultMessageButton>& Schema();
};

// Status comes from ButtonFields. Declaring a second one here would hide it, and WithStatus would
// then bind the new member and leave the row's field untouched.
struct UpdateMyBotDefaultMessageButton : ById, AddMyBotDefaultMessageButton {
    static const zv::http::Schema<UpdateMyBotDefaultMessageButton>& Schema();
};

struct DeleteMyBotDefaultMessageButton : ById {
    static const zv::http::Schema<DeleteMyBotDefaultMessageButton>& Schema();
};

struct AddMyBotCommand {
    std::string Command;
    std::string Content;
    int64_t Weight = 0;
    static const zv::http::Schema<AddMyBotCommand>& Schema();
};

struct UpdateMyBotCommand : ById, AddMyBotCommand {
    int64_t Status = 0;
    static const zv::http::Schema<UpdateMyBotCommand>& Schema();
};

struct DeleteMyBotCommand : ById {
    static const zv::http::Schema<DeleteMyBotCommand>& Schema();
};

struct AddMyBotCommandButton : myBotModel::ButtonFields {
    int64_t MyBotCommandId = 0;
    static const zv::http::Schema<AddMyBotCommandButton>& Schema();
};

struct UpdateMyBotCommandButton : ById, AddMyBotCommandButton {
    static const zv::http::Schema<UpdateMyBotCommandButton>& Schema();
};

struct DeleteMyBotCommandButton : ById {
    static const zv::http::Schema<DeleteMyBotCommandButton>& Schema();
};

}  // namespace admin::myBotRequest
