/*
 * Mounts the user and admin groups side by side under one prefix.
 */
#include "routes/routes.hpp"

namespace routes {

void MountApiGroups(zv::http::Router& router, const std::string& ingressPath) {
    auto& api = router.Group(ingressPath + "/api");
    SetUserApiGroupRoutes(api);
    SetAdminApiGroupRoutes(api);
}

}  // namespace routes
