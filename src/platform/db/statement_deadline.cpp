/*
 * Keeps a per-fiber override of the statement deadline: each scope saves the value it replaces and
 * restores it on exit, so scopes must end in reverse order.
 */
#include "platform/db/statement_deadline.hpp"

#include "platform/core/fiber.hpp"

namespace zv::db {
namespace {

const zv::core::FiberLocal<std::chrono::milliseconds> scoped{std::chrono::milliseconds(-1)};

}  // namespace

StatementDeadline::StatementDeadline(std::chrono::milliseconds deadline) : saved_(scoped.Get()) {
    scoped.Set(deadline);
}

StatementDeadline::~StatementDeadline() {
    scoped.Set(saved_);
}

std::chrono::milliseconds StatementDeadline::Or(std::chrono::milliseconds fallback) {
    const auto d = scoped.Get();
    // Zero counts as an override; only a negative value means none.
    return d.count() >= 0 ? d : fallback;
}

}  // namespace zv::db
