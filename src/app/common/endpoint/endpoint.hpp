#pragma once
// The one shape of a route: a declaration that binds the request record, answers 42200 with the
// record's message when that fails, calls one service operation, and answers 40000 with its
// failure's text or 200 with the route's success message and the result as data. The
// declaration carries the traits the server runs the route by, and a describer of the route for
// the API's description (docs/openapi.json), which only zv_openapi_doc calls.
//
//   const auto AddMyBotCommand = endpoint::Declare("添加成功", Service, &MyBotService::Add);
//
// An operation takes its request record first (when it has one), then any values of the request
// it needs (contextValues::AdminID, CurrentToken, ClientAddress). It gives zv::Status,
// zv::Result<T>, a plain T, response::Reply<T> (another code or message) or response::Outcome<T>
// (which may also refuse outside the envelope). It runs on the request's fiber: where it waits
// (on the database, Redis, a remote service) the loop serves others. T is anything the JSON
// writer knows: a record with a JSON form, a list of them, a text, zv::json::Raw, or nothing.
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/common/contextValues/context_values.hpp"
#include "app/common/request/validator/validator.hpp"
#include "app/common/response/outcome.hpp"
#include "app/common/response/response.hpp"
#include "global/errors.hpp"
#include "platform/core/result.hpp"
#include "platform/http/binding.hpp"
#include "platform/http/record_shape.hpp"
#include "platform/http/router.hpp"
#include "platform/json/fields.hpp"
#include "platform/json/raw.hpp"
#include "platform/json/shape.hpp"

namespace endpoint {

// Where the record is read from: by the request's content type (query for GET, a JSON body for
// application/json, multipart or form fields otherwise), or always from a JSON body.
enum class Source { ContentType, JsonBody };

// How a route reads its record and how the server runs it.
struct Traits {
    Source source = Source::ContentType;
    bool nonBlocking = false;   // reads memory only: answered on the I/O thread
    bool callsOut = false;      // waits on remote services
    bool bodyToFile = false;    // the body is streamed into a temporary file (uploads)
    uint64_t maxBodyBytes = 0;  // 0: the server's default for the route's kind
};

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<zv::Result<T>> : std::true_type {
    using Value = T;
};
template <class T>
struct IsReply : std::false_type {};
template <class T>
struct IsReply<response::Reply<T>> : std::true_type {
    using Value = T;
};
template <class T>
struct IsOutcome : std::false_type {};
template <class T>
struct IsOutcome<response::Outcome<T>> : std::true_type {
    using Value = T;
};

// A value an operation can take from the request besides its record.
template <class T>
concept ContextValue = requires(const zv::http::Context& c) {
    { std::remove_cvref_t<T>::From(c) } -> std::same_as<std::remove_cvref_t<T>>;
};

// The data of a successful answer as JSON text.
template <class T>
zv::json::Raw DataText(const T& data) {
    zv::json::Raw text;
    if constexpr (std::is_same_v<T, zv::json::Raw>) {
        text = data;
    } else if constexpr (std::is_same_v<T, std::string>) {
        zv::json::AppendString(text.text, data);
    } else if constexpr (zv::json::Described<T>) {
        zv::json::FormOf(data).Write(data, text.text);
    } else if constexpr (IsVector<T>::value) {
        static_assert(zv::json::Described<typename T::value_type>, "a list of described records");
        if (data.empty()) {
            text.text = "[]";
        } else {
            zv::json::FormOf(data.front()).Write(data, text.text);
        }
    } else {
        static_assert(sizeof(T) == 0, "no JSON form for this result");
    }
    return text;
}

void Answer(zv::http::Context& c, int code, std::string_view msg, const zv::json::Raw& data);
void Failed(zv::http::Context& c, const zv::Error& e);
void Refused(zv::http::Context& c, const response::Refusal& r);

template <class R>
void Finish(zv::http::Context& c, std::string_view msg, const R& result) {
    if constexpr (std::is_same_v<R, zv::Status>) {
        if (!result.ok()) return Failed(c, result.error());
        Answer(c, 200, msg, zv::json::Raw{"null"});
    } else if constexpr (IsResult<R>::value) {
        if (!result) return Failed(c, result.error());
        Finish(c, msg, result.value());
    } else if constexpr (IsOutcome<R>::value) {
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, zv::Error>) {
                    Failed(c, v);
                } else if constexpr (std::is_same_v<V, response::Refusal>) {
                    Refused(c, v);
                } else {
                    Finish(c, msg, v);
                }
            },
            result);
    } else if constexpr (IsReply<R>::value) {
        Answer(c, result.code, result.message.empty() ? msg : result.message,
               DataText(result.data));
    } else {
        Answer(c, 200, msg, DataText(result));
    }
}

template <class Req>
zv::http::BindStatus Bind(zv::http::Context& c, Req& req, Source source) {
    return source == Source::JsonBody ? zv::http::BindJSON(c, req) : zv::http::Bind(c, req);
}

// Runs op with the request record (bound first) and the context values it asks for.
template <class R, class First, class... Rest, class Op>
void Run(zv::http::Context& c, std::string_view msg, Source source, const Op& op) {
    using Req = std::remove_cvref_t<First>;
    if constexpr (zv::http::Record<Req>) {
        Req req;
        if (auto err = Bind(c, req, source)) {
            return response::Fail(c, global::Errors.ValidateError.ErrorCode,
                                  validator::GetErrorMsg(req, *err));
        }
        Finish(c, msg, op(std::as_const(req), std::remove_cvref_t<Rest>::From(c)...));
    } else {
        static_assert(ContextValue<First>, "a request record or a value of the request");
        Finish(c, msg,
               op(std::remove_cvref_t<First>::From(c), std::remove_cvref_t<Rest>::From(c)...));
    }
}

zv::http::RouteOptions Options(const Traits& traits);

// What the description tells of a route's result type.
struct ResultFacts {
    zv::json::Shape data;
    bool fails = false;    // may answer 40000 with a failure's text
    bool anyCode = false;  // the operation chooses the envelope's code and message
    bool refuses = false;  // may refuse outside the envelope
    bool waits = false;    // counted among the outgoing calls, whose cap may be reached
};

template <class T>
zv::json::Shape DataShape() {
    using zv::json::Shape;
    if constexpr (std::is_same_v<T, zv::json::Raw>) {
        return Shape::Of(Shape::Kind::Any, "JSON the operation writes as it stands.");
    } else if constexpr (std::is_same_v<T, std::string>) {
        return Shape::Of(Shape::Kind::String);
    } else if constexpr (zv::json::Described<T>) {
        return zv::json::DescribeRecord<T>();
    } else if constexpr (IsVector<T>::value) {
        return Shape::ArrayOf(zv::json::DescribeRecord<typename T::value_type>());
    } else {
        static_assert(sizeof(T) == 0, "no JSON form for this result");
    }
}

template <class R>
ResultFacts FactsOf() {
    ResultFacts f;
    if constexpr (std::is_same_v<R, zv::Status>) {
        f.data = zv::json::Shape::Of(zv::json::Shape::Kind::Null);
        f.fails = true;
    } else if constexpr (IsResult<R>::value) {
        f = FactsOf<typename IsResult<R>::Value>();
        f.fails = true;
    } else if constexpr (IsOutcome<R>::value) {
        f = FactsOf<typename IsOutcome<R>::Value>();
        f.fails = f.refuses = true;
    } else if constexpr (IsReply<R>::value) {
        f = FactsOf<typename IsReply<R>::Value>();
        f.anyCode = true;
    } else {
        f.data = DataShape<R>();
    }
    return f;
}

// Fills in the request (the record's shape, read from where the source says) and the answers.
void Describe(zv::http::Operation& op, std::string_view msg, Source source,
              const zv::json::Shape* record, const ResultFacts& facts);

template <class R, class... Args>
void DescribeRoute(zv::http::Operation& op, std::string_view msg, const Traits& traits) {
    ResultFacts facts = FactsOf<R>();
    facts.waits = traits.callsOut;
    if constexpr (sizeof...(Args) > 0) {
        using First = std::remove_cvref_t<std::tuple_element_t<0, std::tuple<Args...>>>;
        if constexpr (zv::http::Record<First>) {
            const zv::json::Shape record = zv::http::DescribeRecord<First>();
            return Describe(op, msg, traits.source, &record, facts);
        }
    }
    Describe(op, msg, traits.source, nullptr, facts);
}

}  // namespace detail

// A route on a service operation: Declare("添加成功", Service, &MyBotService::Add, {traits}).
template <class Service, class R, class... Args>
zv::http::Endpoint Declare(std::string_view successMessage, const Service& service,
                           R (Service::*op)(Args...) const, Traits traits = {}) {
    const Source source = traits.source;
    // The message lives with the handler, which the router keeps as long as the process runs.
    auto msg = std::make_shared<const std::string>(successMessage);
    zv::http::Handler handler = [msg, &service, op, source](zv::http::Context& c) {
        auto call = [&](auto&&... args) {
            return (service.*op)(std::forward<decltype(args)>(args)...);
        };
        if constexpr (sizeof...(Args) == 0) {
            detail::Finish(c, *msg, call());
        } else {
            detail::Run<R, Args...>(c, *msg, source, call);
        }
    };
    return {std::move(handler), detail::Options(traits), [msg, traits](zv::http::Operation& op) {
                detail::DescribeRoute<R, Args...>(op, *msg, traits);
            }};
}

}  // namespace endpoint
