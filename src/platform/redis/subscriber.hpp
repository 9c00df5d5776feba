#pragma once
// A subscription to one channel on a connection of its own, kept on a named thread: dropped
// connections are made again, and every (re)subscription is reported, since messages published
// while it was down are lost and the owner must catch up by other means.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/redis/options.hpp"

namespace zv::redis {

class Subscriber {
  public:
    struct Handlers {
        std::function<void()> subscribed;                 // after each SUBSCRIBE is confirmed
        std::function<void(std::string_view)> message;    // a message's payload
        std::function<void(const std::string&)> dropped;  // once per outage, with the reason
    };

    Subscriber(Options options, std::string channel, Handlers handlers);
    // Stops within a fraction of a second (or one connection attempt) and joins.
    ~Subscriber();
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

  private:
    struct Ended {
        bool subscribed = false;  // it got as far as a subscription
        std::string reason;       // why it ended, unless asked to stop
    };
    void Run(const std::stop_token& stop);
    Ended Listen(const std::stop_token& stop);
    void Pause(const std::stop_token& stop, std::chrono::milliseconds d);

    Options options_;
    std::string channel_;
    Handlers handlers_;
    std::mutex mu_;
    std::condition_variable_any wake_;
    std::jthread thread_;  // last: started once the rest exists
};

}  // namespace zv::redis
