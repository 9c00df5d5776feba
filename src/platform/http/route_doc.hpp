#pragma once
// A route as its clients see it: what it reads, what it answers, what it asks of the caller.
// Routes keep a function that fills this in; only the program that prints the API's
// description calls it.
#include <functional>
#include <string>
#include <vector>

#include "platform/http/context.hpp"
#include "platform/json/shape.hpp"

namespace zv::http {

// A way of proving who the caller is, named in the operations that accept it.
struct SecurityScheme {
    std::string name{};
    std::string type{};          // "http" or "apiKey"
    std::string scheme{};        // http: "bearer"
    std::string bearerFormat{};  // http bearer: "JWT"
    std::string in{};            // apiKey: "header" or "query"
    std::string parameter{};     // apiKey: the header's or query parameter's name
    std::string description{};
};

struct Parameter {
    std::string name;
    std::string in = "query";  // "query" or "header"
    json::Shape shape;
    bool required = false;
};

// A body the route reads, in each content type it accepts.
struct Body {
    std::vector<std::string> contentTypes;
    json::Shape shape;
};

// One kind of answer: an HTTP status ("200", "4XX") and what it carries. Several answers of one
// status are alternatives.
struct Answer {
    std::string status;
    std::string contentType;  // "application/json", "text/plain"
    json::Shape shape;
    std::string description;
};

struct Operation {
    std::string method{};  // filled in by the router before the describers run
    std::string path{};
    std::string tag{};  // the group it is listed under
    std::string summary{};
    std::string description{};
    std::vector<Parameter> parameters{};
    std::vector<Body> bodies{};
    std::vector<Answer> answers{};
    // Alternatives: any one of them lets the caller in; an empty one means no proof is needed.
    std::vector<std::vector<SecurityScheme>> security{};
};

using Describer = std::function<void(Operation&)>;

// Middleware that may refuse a request, with what its refusal adds to an operation.
struct Gate {
    Handler check;
    Describer describe;
};

}  // namespace zv::http
