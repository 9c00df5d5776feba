/*
 * Ties the record of a chat message's outcome to its request fields; id and text have no Required,
 * as which one is filled depends on the outcome.
 */
#include "app/common/request/insightsRequest/insights_request.hpp"

namespace insightsRequest {

using zv::http::Field;

const zv::http::Schema<RecordMessage>& RecordMessage::Schema() {
    using R = RecordMessage;
    static const zv::http::Schema<R> schema{
        "RecordMessage",
        {
            Field("outcome", &R::Outcome).Required("结果不能为空"),
            Field("id", &R::Id),
            Field("text", &R::Text),
        }};
    return schema;
}

}  // namespace insightsRequest
