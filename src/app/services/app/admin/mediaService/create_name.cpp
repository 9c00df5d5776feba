#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/services/app/admin/mediaService/media_service.hpp"
#include "utils/randStr/rand_str.hpp"

namespace admin::mediaService {

std::string MediaService::CreateName(const std::string& fileName) const {
    // The precise clock: time() reads a coarse one that can still show the second before.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d/%02d-%02d-%02d-", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return stamp + randStr::RandStringBytesMaskImprSrcUnsafe3(6) + FileExtension(fileName);
}

}  // namespace admin::mediaService
