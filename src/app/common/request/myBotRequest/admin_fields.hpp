#pragma once
// Field lists that several back-office records share. Each takes the fields that come before
// the shared ones and gives the whole list.
#include <string>
#include <utility>
#include <vector>

#include "app/models/myBotModel/button_fields.hpp"
#include "app/models/myBotModel/user_own_api_fields.hpp"
#include "platform/http/binding.hpp"

namespace admin::myBotRequest {

template <class R>
using Fields = std::vector<zv::http::FieldSpec<R>>;

template <class R>
Fields<R> Joined(Fields<R> head, Fields<R> tail) {
    head.insert(head.end(), std::make_move_iterator(tail.begin()),
                std::make_move_iterator(tail.end()));
    return head;
}

// The record of a single id, whose one message is all that differs between records.
template <class R>
zv::http::Schema<R> IdSchema(std::string typeName, std::string message) {
    return {std::move(typeName), {zv::http::Field("id", &R::Id).Required(std::move(message))}};
}

// name … weight of a button; records differ in the message of an empty business.
template <class R>
Fields<R> ButtonFieldList(Fields<R> head, std::string businessMessage) {
    using zv::http::Field;
    using B = myBotModel::ButtonFields;
    return Joined<R>(
        std::move(head),
        {
            Field("name", &B::Name).Required("按钮名称不能为空"),
            Field("business", &B::Business).Required(std::move(businessMessage)),
            Field("command_content", &B::CommandContent),
            Field("fill_content", &B::FillContent),
            Field("fill_tip", &B::FillTip),
            Field("url", &B::Url),
            Field("button_style_type", &B::ButtonStyleType).Required("按钮风格不能为空"),
            Field("button_is_plain", &B::ButtonIsPlain),
            Field("button_is_round", &B::ButtonIsRound),
            Field("weight", &B::Weight),
        });
}

// The fields of a custom API, with the five that are accepted and not used in their place.
template <class R>
Fields<R> UserOwnApiFieldList(Fields<R> head) {
    using zv::http::Field;
    using A = myBotModel::UserOwnApiFields;
    return Joined<R>(std::move(head),
                     {
                         Field("command", &A::Command).Required("触发指令不能为空"),
                         Field("matching_rule", &A::MatchingRule).Required("匹配规则不能为空"),
                         Field("url", &A::Url).Required("接口地址不能为空"),
                         Field("desc", &A::Desc),
                         Field("submit_button_text", &A::SubmitButtonText),
                         Field("methods", &A::Methods).Required("请求方式不能为空"),
                         Field("json_response", &A::JsonResponse),
                         Field("starting_execution", &A::StartingExecution),
                         Field("require_price", &A::RequirePrice),
                         Field("price", &A::Price),
                         Field("authorization_name", &A::AuthorizationName),
                         Field("token", &A::Token),
                         Field("first_query_param_length", &R::FirstQueryParamLength),
                         Field("second_query_param_length", &R::SecondQueryParamLength),
                         Field("first_query_param_name", &R::FirstQueryParamName),
                         Field("second_query_param_name", &R::SecondQueryParamName),
                         Field("third_query_param_name", &R::ThirdQueryParamName),
                         Field("content", &A::Content),
                         Field("image_url", &A::ImageUrl),
                         Field("video_url", &A::VideoUrl),
                         Field("audio_url", &A::AudioUrl),
                         Field("images", &A::Images),
                         Field("data", &A::Data),
                         Field("first_key_value", &A::FirstKeyValue),
                         Field("second_key_value", &A::SecondKeyValue),
                         Field("third_key_value", &A::ThirdKeyValue),
                         Field("fourth_key_value", &A::FourthKeyValue),
                         Field("fifth_key_value", &A::FifthKeyValue),
                         Field("sixth_key_value", &A::SixthKeyValue),
                     });
}

// The list with status last, as update records end.
template <class R>
Fields<R> WithStatus(Fields<R> fields) {
    fields.push_back(zv::http::Field("status", &R::Status));
    return fields;
}

}  // namespace admin::myBotRequest
