/*
 * Reduces a C++ type's runtime name to its last part after demangling.
 */
#include "platform/json/shape.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace zv::json {

std::string RecordName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates with malloc, so the result is released with free.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    if (auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
    return name;
}

}  // namespace zv::json
