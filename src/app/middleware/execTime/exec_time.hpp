#pragma once
#include "platform/http/context.hpp"

namespace execTime {

// Stores the request's start time; the answer functions report the time elapsed since.
zv::http::Handler ExecTime();

}  // namespace execTime
