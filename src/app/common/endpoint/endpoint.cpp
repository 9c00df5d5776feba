/*
 * Sends the answers of declared routes and builds their API description. The header's templates
 * pick one of the answer functions by the operation's result, while Options carries the route's
 * traits over to the router. For the description, Describe has the request part written first and
 * then adds the answers that the result facts allow. Both sides use the same error codes, so a
 * change in how a route answers needs the same change in its description.
 */
#include "app/common/endpoint/endpoint.hpp"

#include "app/common/response/envelope_shape.hpp"

namespace endpoint {

namespace detail {

void Answer(zv::http::Context& c, int code, std::string_view msg, const zv::json::Raw& data) {
    response::SuccessExpand(c, code, msg, data);
}

void Failed(zv::http::Context& c, const zv::Error& e) {
    response::Fail(c, global::Errors.BusinessError.ErrorCode, e.what());
}

void Refused(zv::http::Context& c, const response::Refusal& r) {
    c.String(r.status, r.text);
}

// The record's source is left out because the handler itself captures it for the binding.
zv::http::RouteOptions Options(const Traits& traits) {
    return {.nonBlocking = traits.nonBlocking,
            .callsOut = traits.callsOut,
            .maxBodyBytes = traits.maxBodyBytes,
            .bodyToFile = traits.bodyToFile};
}

namespace {

using zv::json::Shape;

// Looks only at the record's direct properties; a file nested deeper is not found.
bool HasFile(const Shape& record) {
    for (const auto& p : record.properties) {
        if (p.shape.kind == Shape::Kind::File) return true;
    }
    return false;
}

void DescribeRequest(zv::http::Operation& op, const Shape& record, Source source) {
    // Tested before the method, so a route fixed to a JSON body is described that way even for
    // GET.
    if (source == Source::JsonBody) {
        op.bodies.push_back({{"application/json"}, record});
    } else if (op.method == "GET") {
        for (const auto& p : record.properties) {
            op.parameters.push_back({p.key, "query", p.shape, p.required});
        }
    } else if (HasFile(record)) {
        op.bodies.push_back({{"multipart/form-data"}, record});
    } else {
        // As the form binding reads them: an urlencoded body only with POST, PUT and PATCH.
        const bool formBody = op.method == "POST" || op.method == "PUT" || op.method == "PATCH";
        std::vector<std::string> types{"application/json", "multipart/form-data"};
        // Goes in after JSON: POST lists JSON, urlencoded, multipart, while DELETE lists only JSON
        // and multipart.
        if (formBody) types.insert(types.begin() + 1, "application/x-www-form-urlencoded");
        op.bodies.push_back({std::move(types), record});
        op.description =
            "The fields may also come as query parameters, when the body is "
            "neither JSON nor multipart.";
    }
    op.answers.push_back(response::FailureAnswer(
        "ValidationFailure", global::Errors.ValidateError.ErrorCode,
        "The request did not parse, or a field failed its checks; msg names the first."));
}

}  // namespace

void Describe(zv::http::Operation& op, std::string_view msg, Source source, const Shape* record,
              const ResultFacts& facts) {
    // A null record means the operation takes none, so no validation failure is listed either.
    if (record != nullptr) DescribeRequest(op, *record, source);
    Shape code = Shape::Of(Shape::Kind::Integer);
    Shape message = Shape::Of(Shape::Kind::String);
    // With a fixed envelope the schema allows just code 200 and this route's message. When the
    // operation chooses them, both stay an open integer and string.
    if (!facts.anyCode) {
        code.integers = {200};
        message.texts = {std::string(msg)};
    }
    // Inserted at the front because DescribeRequest may already have added the validation failure;
    // success is thus listed first.
    op.answers.insert(op.answers.begin(), {"200", "application/json",
                                           response::EnvelopeShape(code, facts.data, message),
                                           "Done; data holds the result."});
    if (facts.fails) {
        op.answers.push_back(response::FailureAnswer("BusinessFailure",
                                                     global::Errors.BusinessError.ErrorCode,
                                                     "The operation failed; msg tells why."));
    }
    if (facts.refuses) {
        op.answers.push_back({"4XX", "text/plain", Shape::Of(Shape::Kind::String),
                              "Refused outside the envelope (too many attempts)."});
    }
    if (facts.waits) {
        op.answers.push_back({"503", "text/plain", Shape::Of(Shape::Kind::String),
                              "Too many requests calling out, or the CPU threads and their queue "
                              "are full; Retry-After tells when to try again."});
    }
}

}  // namespace detail
}  // namespace endpoint
