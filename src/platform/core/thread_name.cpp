#include "platform/core/thread_name.hpp"

#include <pthread.h>

#include <cstring>
#include <string>

namespace zv::core {

void NameThisThread(const char* name) {
    // Longer names are refused, not cut: cut them here.
    const std::string shown(name, strnlen(name, 15));
    pthread_setname_np(pthread_self(), shown.c_str());
}

}  // namespace zv::core
