#pragma once
// Runs a function on a fiber of a loop of its own and returns what it gives (or throws what it
// threw), as a request's handler runs.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <exception>
#include <optional>
#include <type_traits>

#include "platform/core/fiber.hpp"

namespace testsupport {

template <class F>
auto OnFiber(F fn) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    boost::asio::io_context loop;
    auto busy = boost::asio::make_work_guard(loop);  // parked fibers leave the loop no work
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> out;
    boost::asio::post(loop, [&] {
        zv::core::StartFiber(loop, [&] {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                    out = true;
                } else {
                    out.emplace(fn());
                }
            } catch (...) {
                failure = std::current_exception();
            }
            busy.reset();
        });
    });
    loop.run();
    if (failure) std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<R>) return std::move(*out);
}

}  // namespace testsupport
