/*
 * Builds the JSON forms through which a custom API reply is written. Each form is a function-local
 * static, put together on the first call and returned by reference, so it stays valid for the rest
 * of the program. The unnamed argument of a JsonOf only selects the overload; its value is not
 * read. The form of the whole reply takes its buttons through a narrowed view of the stored
 * button's form.
 */
#include "app/services/app/user/myBotService/reply.hpp"

namespace user::myBotService {
namespace {

using zv::json::EmptyList;
using zv::json::Fields;

// A button as a reply shows it: some of its stored fields in the reply's order, and a path
// that is always empty.
const Fields<Button>& ReplyButton() {
    // Starts from the model's own form and keeps only the listed fields, so a field added to the
    // stored button stays out of replies until it is named here.
    static const auto fields =
        myBotModel::MyBotUserOwnApiButtonTable()
            .JsonForm()
            .Only({"name", "url", "business", "button_style_type", "button_is_plain",
                   "button_is_round", "fill_content", "fill_tip", "command_content"})
            .Constant("path", "")
            .Named("ReplyButton");
    return fields;
}

}  // namespace

const Fields<Image>& JsonOf(const Image&) {
    static const auto fields =
        Fields<Image>().Field("src_type", &Image::SrcType).Field("url", &Image::Url);
    return fields;
}

const Fields<Data>& JsonOf(const Data&) {
    static const auto fields = Fields<Data>()
                                   .Field("did", &Data::Did)
                                   .Field("first_key_value", &Data::FirstKeyValue)
                                   .Field("second_key_value", &Data::SecondKeyValue)
                                   .Field("third_key_value", &Data::ThirdKeyValue)
                                   .Field("fourth_key_value", &Data::FourthKeyValue)
                                   .Field("fifth_key_value", &Data::FifthKeyValue)
                                   .Field("sixth_key_value", &Data::SixthKeyValue);
    return fields;
}

const Fields<UserOwnApiResponse>& JsonOf(const UserOwnApiResponse&) {
    using R = UserOwnApiResponse;
    // The buttons get an explicit form because Button is an alias of the model type, and the chat
    // needs the narrowed view of it.
    static const auto fields =
        Fields<R>()
            .Field("content", &R::Content)
            .List("images", &R::Images, EmptyList::AsNull)
            .Field("video_url", &R::VideoUrl)
            .Field("audio_url", &R::AudioUrl)
            .List("data", &R::Data, EmptyList::AsNull)
            .List(
                "buttons", &R::Buttons,
                [](const Button&) -> const Fields<Button>& { return ReplyButton(); },
                EmptyList::AsNull)
            .Field("expand", &R::Expand);
    return fields;
}

}  // namespace user::myBotService
