#include "routes/routes.hpp"

namespace routes {

void SetAdminApiGroupRoutes(zv::http::RouterGroup& group) {
    // The login route, the token guard and the guarded routes join this group as they are built.
    group.Group("/admin");
}

}  // namespace routes
