#pragma once
// A record's JSON form, stated once: its keys in order, each with the member it writes. Table
// descriptors build theirs from their columns; records that are not stored (replies, answers)
// describe themselves with one. Every answer is written through these, into text directly.
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/json/shape.hpp"
#include "platform/json/text_writer.hpp"

namespace zv::json {

template <class T>
class Fields;

// Stored records are written through their table descriptor's form.
template <class T>
requires requires(const T& r) {
    TableOf(r).JsonForm();
}
const Fields<T>& JsonOf(const T& r) {
    return TableOf(r).JsonForm();
}

// The JSON form of a record: JsonOf declared next to it, or its table's.
template <class T>
requires requires(const T& r) {
    JsonOf(r);
}
const Fields<T>& FormOf(const T& r) {
    return JsonOf(r);
}

template <class T>
concept Described = requires(const T& r) {
    FormOf(r);
};

// Lists that are empty may be written as null instead of [].
enum class EmptyList { AsArray, AsNull };

// The shape of a described record's JSON form.
template <class T>
Shape DescribeRecord();

template <class T>
class Fields {
  public:
    using Writer = std::function<void(const T&, std::string&)>;
    // Only the program that prints the API's description calls these.
    using Describer = std::function<Shape()>;

    // A member written as a JSON scalar: text, integer, boolean or number. The note tells what
    // it holds.
    template <class M, class B>
    Fields& Field(std::string key, M B::*member, std::string note = {}) {
        static_assert(std::is_base_of_v<B, T>, "member of another record");
        return Add(
            std::move(key),
            [member](const T& r, std::string& out) {
                AppendValue(out, static_cast<const B&>(r).*member);
            },
            [note = std::move(note)] {
                Shape s = ScalarShape<M>::Get();
                s.description = note;
                return s;
            });
    }

    // A member that is a described record, or a list of them.
    template <class M, class B>
    Fields& Object(std::string key, M B::*member) {
        static_assert(std::is_base_of_v<B, T>, "member of another record");
        return Add(
            std::move(key),
            [member](const T& r, std::string& out) {
                const M& m = static_cast<const B&>(r).*member;
                FormOf(m).Write(m, out);
            },
            [] { return DescribeRecord<M>(); });
    }
    template <class E, class B>
    Fields& List(std::string key, std::vector<E> B::*member, EmptyList empty = EmptyList::AsArray) {
        return List(
            std::move(key), member, [](const E& e) -> const Fields<E>& { return FormOf(e); },
            empty);
    }
    // A list written through another form of its elements (a view).
    template <class E, class B, class Form>
    Fields& List(std::string key, std::vector<E> B::*member, Form form, EmptyList empty) {
        static_assert(std::is_base_of_v<B, T>, "member of another record");
        return Add(
            std::move(key),
            [member, form, empty](const T& r, std::string& out) {
                const auto& list = static_cast<const B&>(r).*member;
                if (list.empty() && empty == EmptyList::AsNull) {
                    out += "null";
                    return;
                }
                WriteList(list, out, form);
            },
            [form, empty] {
                static const E sample{};
                Shape s = Shape::ArrayOf(form(sample).Describe());
                s.nullable = empty == EmptyList::AsNull;
                return s;
            });
    }
    // A described record that may be absent (null).
    template <class E, class B>
    Fields& Optional(std::string key, std::optional<E> B::*member) {
        static_assert(std::is_base_of_v<B, T>, "member of another record");
        return Add(
            std::move(key),
            [member](const T& r, std::string& out) {
                const auto& m = static_cast<const B&>(r).*member;
                if (!m) {
                    out += "null";
                    return;
                }
                FormOf(*m).Write(*m, out);
            },
            [] { return DescribeRecord<E>().Nullable(); });
    }
    // A fixed text, the same in every record.
    Fields& Constant(std::string key, std::string text) {
        std::string json;
        AppendString(json, text);
        return Add(
            std::move(key), [json](const T&, std::string& out) { out += json; },
            [text] {
                Shape s = Shape::Of(Shape::Kind::String);
                s.texts = {text};
                return s;
            });
    }
    // Anything else: the writer appends the value's JSON text; describe tells its shape (any
    // JSON value when not given).
    Fields& Add(std::string key, Writer write, Describer describe = nullptr) {
        std::string quoted;
        AppendString(quoted, key);
        entries_.push_back({std::move(key), quoted + ":", std::move(write), std::move(describe)});
        return *this;
    }

    // The record's name in the API's description, when its type's name is not the one to show.
    Fields& Named(std::string name) {
        name_ = std::move(name);
        return *this;
    }

    // The shape of what Write writes for one record: every key, always present.
    Shape Describe() const {
        Shape s = Shape::Of(Shape::Kind::Object);
        s.name = name_.empty() ? RecordName(typeid(T)) : name_;
        for (const auto& e : entries_) {
            s.properties.push_back({e.key, e.describe ? e.describe() : Shape{}, true});
        }
        return s;
    }

    // The same record shown with only the named keys, in the order named.
    Fields Only(std::initializer_list<std::string_view> keys) const {
        Fields view;
        for (std::string_view key : keys) {
            const Entry* e = Find(key);
            if (e == nullptr) throw std::logic_error("no JSON key " + std::string(key));
            view.entries_.push_back(*e);
        }
        return view;
    }

    void Write(const T& r, std::string& out) const {
        if (entries_.empty()) {
            out += "{}";
            return;
        }
        char sep = '{';
        for (const auto& e : entries_) {
            out += sep;
            sep = ',';
            out += e.quoted;
            e.write(r, out);
        }
        out += '}';
    }
    void Write(const std::vector<T>& list, std::string& out) const {
        WriteList(list, out, [this](const T&) -> const Fields& { return *this; });
    }
    template <class R>
    std::string Text(const R& recordOrList) const {
        std::string out;
        Write(recordOrList, out);
        return out;
    }

  private:
    struct Entry {
        std::string key;
        std::string quoted;  // the key in quotes and ":"
        Writer write;
        Describer describe;
    };

    const Entry* Find(std::string_view key) const {
        for (const auto& e : entries_) {
            if (e.key == key) return &e;
        }
        return nullptr;
    }

    template <class E, class Form>
    static void WriteList(const std::vector<E>& list, std::string& out, const Form& form) {
        if (list.empty()) {
            out += "[]";
            return;
        }
        char sep = '[';
        for (const auto& e : list) {
            out += sep;
            sep = ',';
            form(e).Write(e, out);
        }
        out += ']';
    }

    std::vector<Entry> entries_;
    std::string name_;
};

template <class T>
Shape DescribeRecord() {
    static const T sample{};
    return FormOf(sample).Describe();
}

}  // namespace zv::json
