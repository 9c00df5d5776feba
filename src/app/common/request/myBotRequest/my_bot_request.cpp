/*
 * Ties two requests on a custom API to their records, both with a required id. One brings
 * parameter values and a content, the other a json_response. The tables are built on the first
 * call and shared by reference.
 */
#include "app/common/request/myBotRequest/my_bot_request.hpp"

namespace myBotRequest {

using zv::http::Field;

const zv::http::Schema<MyBotUserOwnApiResponse>& MyBotUserOwnApiResponse::Schema() {
    using R = MyBotUserOwnApiResponse;
    // The parameter fields use the same ordinal words, first to sixth, as the slots of the back
    // office's form item. They have no Required, so a request that fills two of them gets no
    // message from this table about the other four.
    static const zv::http::Schema<R> schema{"MyBotUserOwnApiResponse",
                                            {
                                                Field("id", &R::Id).Required("Id不能为空"),
                                                Field("first_param", &R::FirstParam),
                                                Field("second_param", &R::SecondParam),
                                                Field("third_param", &R::ThirdParam),
                                                Field("fourth_param", &R::FourthParam),
                                                Field("fifth_param", &R::FifthParam),
                                                Field("sixth_param", &R::SixthParam),
                                                Field("content", &R::Content),
                                            }};
    return schema;
}

const zv::http::Schema<PreviewMyBotUserOwnApi>& PreviewMyBotUserOwnApi::Schema() {
    using R = PreviewMyBotUserOwnApi;
    static const zv::http::Schema<R> schema{"PreviewMyBotUserOwnApi",
                                            {
                                                Field("id", &R::Id).Required("Id不能为空"),
                                                Field("json_response", &R::JsonResponse),
                                            }};
    return schema;
}

}  // namespace myBotRequest
