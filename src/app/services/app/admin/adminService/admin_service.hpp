#pragma once
// The administrators' own accounts: login, info, profile, account data and password.
#include <cstdint>
#include <string>
#include <vector>

#include "app/common/contextValues/context_values.hpp"
#include "app/common/request/adminRequest/admin_request.hpp"
#include "app/models/adminModel/admin_model.hpp"
#include "platform/core/result.hpp"
#include "platform/json/fields.hpp"

namespace admin::adminService {

// The info answer: the one role, the fixed permission codes and the account.
struct AdminInfoResponse {
    adminModel::Admin Info;
};
const zv::json::Fields<AdminInfoResponse>& JsonOf(const AdminInfoResponse&);

// The permission codes every administrator gets, in their order.
const std::vector<std::string>& PermissionCodes();

class AdminService {
  public:
    // The first account by id with that name whose password matches.
    zv::Result<adminModel::Admin> LoginByAccount(const adminRequest::Login& params) const;
    // The account with its profile, password left out; moves the last-login time afterwards.
    zv::Result<adminModel::Admin> GetAdminInfo(const std::string& id) const;
    // The same for the administrator behind the token, with the role and permission codes.
    zv::Result<AdminInfoResponse> AdminInfo(contextValues::AdminID admin) const;
    zv::Result<adminModel::AdminProfile> UpdateProfile(const adminRequest::UpdateProfile& params,
                                                       contextValues::AdminID admin) const;
    zv::Result<adminModel::Admin> UpdateAccount(const adminRequest::UpdateAccount& params,
                                                contextValues::AdminID admin) const;
    zv::Result<adminModel::Admin> UpdatePassword(const adminRequest::UpdatePassword& params,
                                                 contextValues::AdminID admin) const;
    zv::Result<adminModel::Admin> UpdateAdminById(const adminRequest::UpdateAdmin& params) const;
    // Sets the profile's last_login_at to now (milliseconds).
    zv::Status UpdatePostLastLoginAt(int64_t adminID) const;
};

inline const AdminService Service;

// A login refused for its account or password, as opposed to a failure of the database.
bool IsCredentialFailure(const zv::Error& loginError);

}  // namespace admin::adminService
