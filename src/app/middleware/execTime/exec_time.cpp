/*
 * Stores the clock reading before c.Next(), so the measured time includes the handlers that
 * follow.
 */
#include "app/middleware/execTime/exec_time.hpp"

#include "app/common/contextValues/context_values.hpp"

namespace execTime {

zv::http::Handler ExecTime() {
    return [](zv::http::Context& c) {
        c.Set(contextValues::kStartTimeKey, contextValues::Clock::now());
        c.Next();
    };
}

}  // namespace execTime
