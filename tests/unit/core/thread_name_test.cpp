/*
 * Lets a thread name itself and reads the name back from outside, with a condition variable
 * keeping the two in step.
 */
#include "platform/core/thread_name.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::string NameOf(std::thread& t) {
    // Room for the 15 bytes of the longest name and its terminating zero.
    char name[16] = {};
    pthread_getname_np(t.native_handle(), name, sizeof name);
    return name;
}

// The kernel refuses names over 15 bytes; a long name is cut rather than lost.
TEST(ThreadName, ShortNamesAsGivenLongOnesCut) {
    struct Case {
        const char* given;
        const char* shown;
    };
    // The second name is exactly 15 bytes and stays whole; the third has 21 and loses its last
    // six.
    for (const Case c : {Case{"zv-io", "zv-io"}, Case{"zv-redis-reaper", "zv-redis-reaper"},
                         Case{"zv-a-much-longer-name", "zv-a-much-longe"}}) {
        std::mutex mu;
        std::condition_variable cv;
        bool named = false, done = false;
        std::thread t([&] {
            zv::core::NameThisThread(c.given);
            std::unique_lock lk(mu);
            named = true;
            cv.notify_all();
            // The thread has to stay alive until its name has been read through its handle.
            cv.wait(lk, [&] { return done; });
        });
        {
            std::unique_lock lk(mu);
            cv.wait(lk, [&] { return named; });
        }
        EXPECT_EQ(NameOf(t), c.shown) << c.given;
        {
            std::lock_guard lk(mu);
            done = true;
        }
        cv.notify_all();
        t.join();
    }
}

}  // namespace
