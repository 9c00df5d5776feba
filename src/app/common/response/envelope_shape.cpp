/*
 * Describes the envelope for the API description, with the keys that Envelope writes; a key
 * changed there must change here too. The two answer builders fill this shape with a fixed code
 * and null data.
 */
#include "app/common/response/envelope_shape.hpp"

namespace response {

using zv::json::Shape;

namespace {

// An integer shape that lists value as its one possible value.
Shape Integer(int64_t value) {
    Shape s = Shape::Of(Shape::Kind::Integer);
    s.integers = {value};
    return s;
}

}  // namespace

Shape EnvelopeShape(Shape code, Shape data, Shape msg) {
    Shape s = Shape::Of(Shape::Kind::Object);
    s.properties = {
        {"code", std::move(code)},
        {"data", std::move(data)},
        {"msg", std::move(msg)},
        {"exec_time", Shape::Of(Shape::Kind::Integer, "Milliseconds the request took.")},
    };
    return s;
}

zv::http::Answer FailureAnswer(std::string name, int64_t code, std::string description) {
    Shape s = EnvelopeShape(Integer(code), Shape::Of(Shape::Kind::Null),
                            Shape::Of(Shape::Kind::String, "Why, for the user."));
    s.name = std::move(name);
    s.description = description;
    // description is needed twice: it was copied into the shape above and is moved out here, so
    // this use must stay last.
    return {"200", "application/json", std::move(s), std::move(description)};
}

// HTTP status and envelope code are both 500, as ServerError sends them, while FailureAnswer keeps
// the status at 200.
zv::http::Answer ServerErrorAnswer() {
    Shape s = EnvelopeShape(Integer(500), Shape::Of(Shape::Kind::Null),
                            Shape::Of(Shape::Kind::String,
                                      "\"Internal Server Error\" in production, else the reason."));
    s.name = "ServerError";
    return {"500", "application/json", std::move(s), "A handler failed unexpectedly."};
}

}  // namespace response
