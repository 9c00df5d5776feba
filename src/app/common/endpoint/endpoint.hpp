#pragma once
// The one shape of a JSON route: bind the request record, answer 42200 with the record's
// message when that fails, call the service operation, answer 40000 with its failure's text or
// 200 with the route's success message and the result as data.
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/common/request/validator/validator.hpp"
#include "app/common/response/response.hpp"
#include "global/errors.hpp"
#include "platform/core/result.hpp"
#include "platform/http/binding.hpp"
#include "platform/json/raw.hpp"
#include "platform/json/text_writer.hpp"

namespace endpoint {

// Where the record is read from: by the request's content type (query for GET, a JSON body for
// application/json, form fields otherwise), or always from a JSON body.
enum class Source { ContentType, JsonBody };

namespace detail {

// A record with a table descriptor, found through TableOf declared next to the model.
template <class T>
concept Described = requires(const T& r, std::string& out) {
    TableOf(r).WriteJson(r, out);
};

// A record that writes its own JSON text, found through WriteJson declared next to it.
template <class T>
concept Writes = requires(const T& r, std::string& out) {
    WriteJson(r, out);
};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// Records and lists of records go straight to JSON text, without a document in between.
template <class T>
void Answer(zv::http::Context& c, std::string_view msg, const T& data) {
    if constexpr (std::is_same_v<T, zv::json::Raw> || std::is_same_v<T, response::Json>) {
        response::Success(c, msg, data);
    } else if constexpr (std::is_same_v<T, std::string>) {
        zv::json::Raw text;
        zv::json::AppendString(text.text, data);
        response::Success(c, msg, text);
    } else if constexpr (Described<T>) {
        response::Success(c, msg, zv::json::Raw{TableOf(data).JsonText(data)});
    } else if constexpr (Writes<T>) {
        zv::json::Raw text;
        WriteJson(data, text.text);
        response::Success(c, msg, text);
    } else if constexpr (IsVector<T>::value) {
        static_assert(Described<typename T::value_type>, "a list of records with a descriptor");
        if (data.empty()) return response::Success(c, msg, zv::json::Raw{"[]"});
        response::Success(c, msg, zv::json::Raw{TableOf(data.front()).JsonText(data)});
    } else {
        static_assert(sizeof(T) == 0, "no JSON form for this result");
    }
}

inline void Failed(zv::http::Context& c, const zv::Error& e) {
    response::Fail(c, global::Errors.BusinessError.ErrorCode, e.what());
}

template <class R>
void Finish(zv::http::Context& c, std::string_view msg, const R& result) {
    if constexpr (std::is_same_v<R, zv::Status>) {
        if (result) return Failed(c, *result);
        response::Success(c, msg);
    } else {
        if (!result) return Failed(c, result.error());
        Answer(c, msg, result.value());
    }
}

}  // namespace detail

// Binds Req, then runs op(const Req&) → zv::Status or zv::Result<T>.
template <zv::http::Record Req, class Op>
void Handle(zv::http::Context& c, std::string_view successMessage, Op&& op,
            Source source = Source::ContentType) {
    Req req{};
    auto err = source == Source::JsonBody ? zv::http::BindJSON(c, req) : zv::http::Bind(c, req);
    if (err) {
        return response::Fail(c, global::Errors.ValidateError.ErrorCode,
                              validator::GetErrorMsg(req, *err));
    }
    detail::Finish(c, successMessage, std::forward<Op>(op)(std::as_const(req)));
}

// The same with a service operation: Handle(c, "添加成功", Service, &MyService::Add).
template <class Service, class R, zv::http::Record Req>
void Handle(zv::http::Context& c, std::string_view successMessage, const Service& service,
            R (Service::*op)(const Req&) const, Source source = Source::ContentType) {
    Handle<Req>(
        c, successMessage, [&](const Req& r) { return (service.*op)(r); }, source);
}

// An operation without a request record.
template <class Service, class R>
void Handle(zv::http::Context& c, std::string_view successMessage, const Service& service,
            R (Service::*op)() const) {
    detail::Finish(c, successMessage, (service.*op)());
}

}  // namespace endpoint
