/*
 * Declares the endpoints that report installation progress and take database settings.
 */
#pragma once
#include "platform/http/router.hpp"

namespace common::install {

zv::http::Endpoint CheckInstallProgress();
zv::http::Endpoint SetMysql();
zv::http::Endpoint SetRedis();

}  // namespace common::install
