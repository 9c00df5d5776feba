#pragma once
// A Lua script with its SHA-1 digest, computed once.
#include <string>

namespace zv::redis {

class Script {
  public:
    explicit Script(std::string source);
    const std::string& Source() const { return source_; }
    const std::string& Sha() const { return sha_; }

  private:
    std::string source_;
    std::string sha_;
};

// Lower-case hexadecimal SHA-1 of the text, as the server names scripts.
std::string Sha1Hex(const std::string& text);

}  // namespace zv::redis
