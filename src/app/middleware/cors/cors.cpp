/*
 * Lets requests without an Origin, or with one that equals the Host under http or https, pass
 * untouched. Others get the cross-origin headers, and an OPTIONS request among them ends here.
 */
#include "app/middleware/cors/cors.hpp"

namespace cors {

zv::http::Handler Cors() {
    return [](zv::http::Context& c) {
        std::string_view origin = c.GetHeader("Origin");
        if (origin.empty()) return c.Next();
        std::string host(c.GetHeader("Host"));
        if (origin == "http://" + host || origin == "https://" + host) return c.Next();
        c.Header("Access-Control-Allow-Credentials", "true");
        c.Header("Access-Control-Allow-Origin", "*");
        if (c.Method() == "OPTIONS") {
            c.Header("Access-Control-Allow-Methods", "GET,POST,PUT,PATCH,DELETE,HEAD,OPTIONS");
            c.Header("Access-Control-Allow-Headers",
                     "Origin,Content-Length,Content-Type,Authorization");
            c.Header("Access-Control-Max-Age", "43200");
            c.Status(204);
            c.Abort();
            return;
        }
        c.Header("Access-Control-Expose-Headers", "New-Token,New-Expires-In,Content-Disposition");
        c.Next();
    };
}

}  // namespace cors
