/*
 * Hashes and checks passwords with bcrypt, handing the costly computation to the CPU pool and
 * waiting for its result. A failed hash is reported on standard error and reaches the caller only
 * as an empty string, so test for that before storing it.
 */
#include "utils/bcrypt/bcrypt.hpp"

#include <cstdio>
#include <ctime>

#include "platform/core/cpu_pool.hpp"
#include "platform/crypto/bcrypt.hpp"

namespace utils {
namespace {

constexpr int kCost = 4;

// "YYYY/MM/DD HH:MM:SS " in local time.
std::string LocalStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    const size_t n = std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S ", &tm);
    return std::string(buf, n);
}

}  // namespace

std::string BcryptMake(std::string_view pwd) {
    // The lambda borrows pwd by reference, which holds because the result is awaited here.
    auto hash = zv::core::RunOnCpuPool([&] { return zv::crypto::BcryptHash(pwd, kCost); });
    if (hash) return std::move(hash).value();
    // The error text never contains the password.
    const std::string line = LocalStamp() + hash.error().what() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return {};
}

bool BcryptCheck(std::string_view pwd, std::string_view hash) {
    return zv::core::RunOnCpuPool([&] { return zv::crypto::BcryptVerify(pwd, hash); });
}

}  // namespace utils
