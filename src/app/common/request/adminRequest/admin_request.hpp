#pragma once
// The administrators' account requests.
#include <cstdint>
#include <string>

namespace adminRequest {

struct Login {
    std::string Account;
    std::string Password;
};

struct UpdateProfile {
    int64_t MediaId = 0;
    std::string Nickname;
    std::string Biography;
};

struct UpdateAccount {
    std::string Account;
    std::string Email;
    std::string PhoneNumber;
    int64_t Balance = 0;
};

struct UpdatePassword {
    std::string OldPassword;
    std::string NewPassword;
    std::string ConfirmNewPassword;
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
};

}  // namespace adminRequest
