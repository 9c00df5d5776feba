#include "app/middleware/execTime/exec_time.hpp"

namespace execTime {

zv::http::Handler ExecTime() {
    return [](zv::http::Context& c) {
        c.Set(kStartTimeKey, Clock::now());
        c.Next();
    };
}

}  // namespace execTime
