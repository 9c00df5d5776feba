#include "app/controllers/app/admin/adminController/admin_controller.hpp"
#include "app/middleware/jwt/jwt.hpp"
#include "app/services/common/jwtService/jwt_service.hpp"
#include "routes/routes.hpp"

namespace routes {

void SetAdminApiGroupRoutes(zv::http::RouterGroup& group) {
    auto& admin = group.Group("/admin");
    admin.POST("/admin/login_by_account", adminController::LoginByAccount);

    // Every route added after the guard needs a valid administrator token.
    admin.Use(jwt::AdminJwtAuth(jwtService::kAppGuardName));

    admin.POST("/admin/logout", adminController::Logout);
    admin.GET("/admin/info", adminController::GetAdminInfo);
    admin.PUT("/admin/update_profile", adminController::UpdateProfile);
    admin.PUT("/admin/update_account", adminController::UpdateAccount);
    admin.PUT("/admin/update_password", adminController::UpdatePassword);
    admin.PUT("/admin/update_admin_by_id", adminController::UpdateAdminById);
}

}  // namespace routes
