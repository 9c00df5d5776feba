/*
 * Runs tasks on detached threads that share one state under a mutex. TryRun hands the task through
 * queue_ to an idle thread or starts a new thread with it; that thread then alternates in Loop
 * between running a task and waiting for the next. The destructor waits until threads_ is zero,
 * because the threads reach the pool through a raw pointer.
 */
#include "platform/http/elastic_pool.hpp"

#include <pthread.h>

#include <memory>

namespace zv::http {

struct ElasticPool::Start {
    ElasticPool* pool;
    std::function<void()> task;
};

ElasticPool::ElasticPool(size_t maxThreads, size_t stackBytes, std::chrono::milliseconds linger)
    : maxThreads_(maxThreads), stackBytes_(stackBytes), linger_(linger) {}

ElasticPool::~ElasticPool() {
    std::unique_lock lk(mu_);
    stopping_ = true;
    work_.notify_all();
    // Queued tasks still run: a thread leaves Loop only when it finds the queue empty.
    ended_.wait(lk, [this] { return threads_ == 0; });
}

size_t ElasticPool::Threads() const {
    std::lock_guard lk(mu_);
    return threads_;
}

bool ElasticPool::TryRun(std::function<void()> task) {
    {
        std::lock_guard lk(mu_);
        if (stopping_) return false;
        // With two idle threads and one queued task, 1 < 2 lets another in; the next sees 2 < 2
        // and needs a new thread.
        if (queue_.size() < idle_) {
            queue_.push_back(std::move(task));
            work_.notify_one();
            return true;
        }
        if (threads_ >= maxThreads_) return false;
        // Counted before the thread exists, so the cap holds once the lock is released.
        ++threads_;
    }
    auto start = std::make_unique<Start>(Start{this, std::move(task)});
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackBytes_);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, &ElasticPool::ThreadMain, start.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        std::lock_guard lk(mu_);
        --threads_;
        ended_.notify_all();
        return false;
    }
    start.release();  // owned by the new thread
    return true;
}

void* ElasticPool::ThreadMain(void* arg) {
    std::unique_ptr<Start> start(static_cast<Start*>(arg));
    ElasticPool* pool = start->pool;
    std::function<void()> task = std::move(start->task);
    start.reset();
    pool->Loop(std::move(task));
    return nullptr;
}

void ElasticPool::Loop(std::function<void()> task) {
    for (;;) {
        task();
        // Frees what the task captured before the thread waits.
        task = nullptr;
        std::unique_lock lk(mu_);
        ++idle_;
        work_.wait_for(lk, linger_, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty()) {
            --threads_;
            ended_.notify_all();
            return;
        }
        task = std::move(queue_.front());
        queue_.pop_front();
    }
}

}  // namespace zv::http
