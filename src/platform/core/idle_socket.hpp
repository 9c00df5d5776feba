#pragma once
// Whether a pooled connection that sits idle has been given up by its server (restart, idle
// time-out): an idle connection has nothing to read, so anything readable, a hang-up or an
// error means it is dead.
namespace zv::core {

bool IdleSocketDead(int fd);

}  // namespace zv::core
