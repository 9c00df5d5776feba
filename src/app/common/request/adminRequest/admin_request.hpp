/*
 * Holds what each request carries as plain members, with numbers at 0 and strings empty until a
 * request is bound. Schema() ties the members to the request's field names, so a new member has to
 * be listed there too.
 */
#pragma once
// The administrators' account requests.
#include <cstdint>
#include <string>

#include "platform/http/binding.hpp"

namespace adminRequest {

struct Login {
    std::string Account;
    std::string Password;

    static const zv::http::Schema<Login>& Schema();
};

struct UpdateProfile {
    int64_t MediaId = 0;
    std::string Nickname;
    std::string Biography;

    static const zv::http::Schema<UpdateProfile>& Schema();
};

// No id is carried, so which account is meant has to come from outside the record.
struct UpdateAccount {
    std::string Account;
    std::string Email;
    std::string PhoneNumber;
    int64_t Balance = 0;

    static const zv::http::Schema<UpdateAccount>& Schema();
};

struct UpdatePassword {
    std::string OldPassword;
    std::string NewPassword;
    std::string ConfirmNewPassword;

    static const zv::http::Schema<UpdatePassword>& Schema();
};

struct UpdateAdmin {
    int64_t Id = 0;
    int64_t RoleId = 0;
    int64_t Balance = 0;
    std::string Email;
    std::string PhoneNumber;
    std::string Nickname;
    std::string Biography;
    int64_t Status = 0;

    static const zv::http::Schema<UpdateAdmin>& Schema();
};

}  // namespace adminRequest
