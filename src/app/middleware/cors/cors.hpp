#pragma once
#include "platform/http/context.hpp"

namespace cors {

// Cross-origin requests from any site; preflights are answered here with 204.
zv::http::Handler Cors();

}  // namespace cors
