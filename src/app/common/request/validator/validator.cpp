/*
 * Builds the fallback text for a validation failure that has no message of its own.
 */
#include "app/common/request/validator/validator.hpp"

namespace validator {

std::string EngineMessage(const zv::http::FieldFailure& failure) {
    // With structName A, field b and rule required: Key: 'A.b' Error:Field validation for 'b'
    // failed on the 'required' tag.
    return "Key: '" + failure.structName + "." + failure.field +
           "' Error:Field validation for '" + failure.field + "' failed on the '" +
           failure.rule + "' tag";
}

}  // namespace validator
