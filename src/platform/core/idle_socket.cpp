#include "platform/core/idle_socket.hpp"

#include <poll.h>

namespace zv::core {

bool IdleSocketDead(int fd) {
    if (fd < 0) return true;
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    int n = ::poll(&p, 1, 0);
    return n != 0;  // readable, hung up, in error, or the check itself failed
}

}  // namespace zv::core
