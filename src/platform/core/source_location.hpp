#pragma once
// The caller's file and line. std::source_location where the compiler supports it; clang 14
// with libstdc++ 12 lacks it, so the fuzz build falls back to the compiler builtins.
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
namespace zv {
using SourceLocation = std::source_location;
}
#else
#include <cstdint>
namespace zv {
class SourceLocation {
  public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            const char* function = __builtin_FUNCTION(),
                                            std::uint_least32_t line = __builtin_LINE()) noexcept {
        SourceLocation loc;
        loc.file_ = file;
        loc.function_ = function;
        loc.line_ = line;
        return loc;
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr const char* function_name() const noexcept { return function_; }
    constexpr std::uint_least32_t line() const noexcept { return line_; }
    constexpr std::uint_least32_t column() const noexcept { return 0; }

  private:
    const char* file_ = "";
    const char* function_ = "";
    std::uint_least32_t line_ = 0;
};
}  // namespace zv
#endif
