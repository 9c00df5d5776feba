#pragma once
// The administrators' own accounts: login, info, profile, account data and password.
#include <cstdint>
#include <string>
#include <vector>

#include "app/common/request/adminRequest/admin_request.hpp"
#include "app/models/adminModel/admin_model.hpp"
#include "platform/core/result.hpp"
#include "platform/json/raw.hpp"

namespace adminService {

// The info answer: the one role, the fixed permission codes and the account.
struct AdminInfoResponse {
    adminModel::Admin Info;
    zv::json::Raw ToJson() const;
};

// The permission codes every administrator gets, in their order.
const std::vector<std::string>& PermissionCodes();

class AdminService {
  public:
    // The first account by id with that name whose password matches.
    zv::Result<adminModel::Admin> LoginByAccount(const adminRequest::Login& params) const;
    // The account with its profile, password left out; moves the last-login time afterwards.
    zv::Result<adminModel::Admin> GetAdminInfo(const std::string& id) const;
    zv::Result<adminModel::AdminProfile> UpdateProfile(
        int64_t adminID, const adminRequest::UpdateProfile& params) const;
    zv::Result<adminModel::Admin> UpdateAccount(int64_t adminID,
                                                const adminRequest::UpdateAccount& params) const;
    zv::Result<adminModel::Admin> UpdatePassword(int64_t adminID,
                                                 const adminRequest::UpdatePassword& params) const;
    zv::Result<adminModel::Admin> UpdateAdminById(const adminRequest::UpdateAdmin& params) const;
    // Sets the profile's last_login_at to now (milliseconds).
    zv::Status UpdatePostLastLoginAt(int64_t adminID) const;
};

inline const AdminService Service;

// A login refused for its account or password, as opposed to a failure of the database.
bool IsCredentialFailure(const zv::Error& loginError);

}  // namespace adminService
