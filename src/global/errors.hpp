#pragma once
#include <string>

namespace global {

struct CustomError {
    int ErrorCode;
    std::string ErrorMsg;
};

struct CustomErrors {
    CustomError BusinessError;
    CustomError ValidateError;
    CustomError TokenError;
};

// The shared error table; never changed after start.
inline const CustomErrors Errors{
    {40000, "业务错误"},
    {42200, "请求参数错误"},
    {40100, "登录授权失效"},
};

}  // namespace global
