#include "platform/net/curl_handle.hpp"

#include <curl/curl.h>

#include <array>
#include <memory>
#include <mutex>

namespace zv::net::detail {
namespace {

struct ShareDeleter {
    void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

// DNS cache and TLS session ids shared by every thread's handle. Connection caches are not
// shared: each thread's handle keeps its own.
class Share {
  public:
    Share() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        handle_.reset(curl_share_init());
        if (!handle_) return;
        curl_share_setopt(handle_.get(), CURLSHOPT_LOCKFUNC, &Share::Lock);
        curl_share_setopt(handle_.get(), CURLSHOPT_UNLOCKFUNC, &Share::Unlock);
        curl_share_setopt(handle_.get(), CURLSHOPT_USERDATA, this);
        curl_share_setopt(handle_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(handle_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    CURLSH* get() const { return handle_.get(); }

  private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Share*>(self)->MutexFor(data).lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Share*>(self)->MutexFor(data).unlock();
    }
    std::mutex& MutexFor(curl_lock_data data) {
        auto i = static_cast<size_t>(data);
        return mutexes_[i < mutexes_.size() ? i : 0];
    }

    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
    std::unique_ptr<CURLSH, ShareDeleter> handle_;
};

// Thread handles hold the share, so it outlives the last of them whatever the exit order.
std::shared_ptr<Share> SharedState() {
    static std::shared_ptr<Share> share = std::make_shared<Share>();
    return share;
}

struct ThreadHandle {
    std::shared_ptr<Share> share = SharedState();
    std::unique_ptr<CURL, EasyDeleter> easy{curl_easy_init()};  // destroyed before share
};

}  // namespace

CURL* ThisThreadHandle() {
    thread_local ThreadHandle handle;
    return handle.easy.get();
}

void UseSharedState(CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_SHARE, SharedState()->get());
}

}  // namespace zv::net::detail
