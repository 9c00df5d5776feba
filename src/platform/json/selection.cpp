#include "platform/json/selection.hpp"

#include <simdjson.h>

#include <algorithm>
#include <stdexcept>

namespace zv::json {

struct Selection::Node {
    bool whole = false;
    bool shape = false;
    std::vector<std::pair<Step, std::unique_ptr<Node>>> children;

    Node* Child(const Step& step) {
        for (auto& [s, child] : children) {
            if (s.any == step.any && s.key == step.key && s.index == step.index) return child.get();
        }
        children.emplace_back(step, std::make_unique<Node>());
        return children.back().second.get();
    }
};

Selection::Selection() : root_(std::make_unique<Node>()) {}
Selection::~Selection() = default;
Selection::Selection(Selection&&) noexcept = default;
Selection& Selection::operator=(Selection&&) noexcept = default;

void Selection::Add(std::span<const Step> path, End end) {
    Node* node = root_.get();
    for (const Step& step : path) node = node->Child(step);
    (end == End::Whole ? node->whole : node->shape) = true;
}

namespace {

namespace dom = simdjson::dom;
using Nodes = std::vector<const Selection::Node*>;

// Thrown for a value the document form has no place for; the full parse then decides.
struct Unsupported : std::runtime_error {
    Unsupported() : std::runtime_error("unsupported value") {}
};

// Numbers take the kinds the full parse gives them: unsigned when written without a sign.
nlohmann::json Scalar(dom::element e) {
    switch (e.type()) {
        case dom::element_type::INT64: {
            const int64_t v = e.get_int64().value_unsafe();
            if (v >= 0) return static_cast<uint64_t>(v);
            return v;
        }
        case dom::element_type::UINT64:
            return e.get_uint64().value_unsafe();
        case dom::element_type::DOUBLE:
            return e.get_double().value_unsafe();
        case dom::element_type::STRING:
            return std::string(e.get_string().value_unsafe());
        case dom::element_type::BOOL:
            return e.get_bool().value_unsafe();
        case dom::element_type::NULL_VALUE:
            return nullptr;
        default:
            throw Unsupported();
    }
}

nlohmann::json Whole(dom::element e) {
    if (e.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        auto& items = out.get_ref<nlohmann::json::array_t&>();
        const dom::array list = e.get_array().value_unsafe();  // copied: the result is a temporary
        for (dom::element item : list) items.push_back(Whole(item));
        return out;
    }
    if (e.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        const dom::object fields = e.get_object().value_unsafe();
        for (dom::key_value_pair field : fields)
            out[std::string(field.key)] = Whole(field.value);  // a repeated name: the last wins
        return out;
    }
    return Scalar(e);
}

template <class Match>
Nodes Below(const Nodes& nodes, Match match) {
    Nodes next;
    for (const auto* node : nodes) {
        for (const auto& [step, child] : node->children) {
            if (step.any || match(step)) next.push_back(child.get());
        }
    }
    return next;
}

// A list's length, which its stored count gives up to a bound.
size_t Length(dom::array list) {
    constexpr size_t kSaturated = 0xFFFFFF;
    if (size_t n = list.size(); n < kSaturated) return n;
    size_t n = 0;
    for ([[maybe_unused]] dom::element item : list) ++n;
    return n;
}

// The length a list keeps: whole when it is counted or walked by any position, else up to the
// last position selected, so that a lookup past the end still finds nothing.
size_t KeptLength(const Nodes& nodes, size_t length) {
    int64_t last = -1;
    for (const auto* node : nodes) {
        if (node->shape) return length;
        for (const auto& [step, child] : node->children) {
            if (step.any) return length;
            last = std::max(last, step.index);
        }
    }
    return std::min(length, static_cast<size_t>(last + 1));
}

nlohmann::json Build(dom::element e, const Nodes& nodes) {
    for (const auto* node : nodes) {
        if (node->whole) return Whole(e);
    }
    if (e.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        const dom::object fields = e.get_object().value_unsafe();
        for (dom::key_value_pair field : fields) {
            Nodes next = Below(nodes, [&](const Selection::Step& s) { return s.key == field.key; });
            if (!next.empty()) out[std::string(field.key)] = Build(field.value, next);
        }
        return out;
    }
    if (e.is_array()) {
        const dom::array list = e.get_array().value_unsafe();
        nlohmann::json out = nlohmann::json::array();
        auto& items = out.get_ref<nlohmann::json::array_t&>();
        const size_t kept = KeptLength(nodes, Length(list));
        items.reserve(kept);
        for (dom::element item : list) {
            const auto i = static_cast<int64_t>(items.size());
            if (items.size() == kept) break;
            Nodes next = Below(nodes, [i](const Selection::Step& s) { return s.index == i; });
            items.push_back(next.empty() ? nlohmann::json() : Build(item, next));
        }
        return out;
    }
    return Scalar(e);
}

// Answers up to this size reuse their thread's parser; a larger one gets a parser of its own,
// whose buffers (about ten times the text) go back as soon as it is read.
constexpr size_t kReusedParserBytes = 1 << 20;

// The parser for a text, sized for it and bounded in nesting as the full parse is (the bound is
// checked as it reads, so a hostile depth costs no pass of its own).
dom::parser* ParserFor(std::string_view text, size_t maxDepth, dom::parser& own) {
    thread_local dom::parser reused;
    thread_local bool ready = reused.allocate(kReusedParserBytes, kMaxDepth) == simdjson::SUCCESS;
    if (ready && maxDepth == kMaxDepth && text.size() <= kReusedParserBytes) return &reused;
    if (own.allocate(text.size(), maxDepth) != simdjson::SUCCESS) return nullptr;
    return &own;
}

}  // namespace

Result<nlohmann::json> ParseSelected(std::string_view text, const Selection& selection,
                                     size_t maxDepth) {
    dom::parser own;
    dom::element root;
    if (dom::parser* parser = ParserFor(text, maxDepth, own);
        parser != nullptr &&
        parser->parse(text.data(), text.size()).get(root) == simdjson::SUCCESS) {
        try {
            return Build(root, {selection.root_.get()});
        } catch (const Unsupported&) {
        }
    }
    // What this parser refuses (too deep a text among it), the full parse decides on, with its
    // reason.
    return Parse(text, maxDepth);
}

}  // namespace zv::json
