/*
 * Turns a JSON value into plain display text that is not meant to be parsed back. A scalar is
 * written directly; a list or object is walked with an explicit stack of iterators that appends to
 * one string as it goes. Numbers of each kind end up in the double formatter, which takes the
 * shortest digits from to_chars and lays them out again with its own choice between plain and
 * scientific form.
 */
#include "platform/json/value_text.hpp"

#include <charconv>
#include <cmath>
#include <vector>

namespace zv::json {
namespace {

// Lays out shortest digits with a decimal exponent: plain in [-4, 5], scientific elsewhere.
std::string Layout(bool negative, std::string_view digits, int exponent) {
    // The digits carry no point, and the exponent belongs to the first of them: "125" with
    // exponent 1 is 12.5, and with exponent 7 it is 1.25e+07.
    std::string out;
    if (negative) out += '-';
    if (exponent < -4 || exponent > 5) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits.substr(1));
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        int magnitude = exponent < 0 ? -exponent : exponent;
        // The exponent has at least two digits: e+06, but e+100.
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
        return out;
    }
    if (exponent < 0) {
        out += "0.";
        // The point is followed by one zero fewer than the exponent's size: "15" with exponent -3
        // gives two zeros, hence 0.0015.
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out.append(digits);
        return out;
    }
    // Digits before the point. When there are fewer digits than that, zeros fill up: "12" with
    // exponent 3 becomes 1200.
    size_t whole = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= whole) {
        out.append(digits);
        out.append(whole - digits.size(), '0');
    } else {
        out.append(digits.substr(0, whole));
        out += '.';
        out.append(digits.substr(whole));
    }
    return out;
}

void AppendScalar(std::string& out, const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::string:
            // Strings go out without quotes or escapes, so the text "1" and the number 1 look the
            // same.
            out += v.get_ref<const std::string&>();
            break;
        case nlohmann::json::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            break;
        case nlohmann::json::value_t::number_integer:
            // Integers follow the layout of doubles too, so 1234567 shows as 1.234567e+06.
            out += FormatNumber(static_cast<double>(v.get<int64_t>()));
            break;
        case nlohmann::json::value_t::number_unsigned:
            out += FormatNumber(static_cast<double>(v.get<uint64_t>()));
            break;
        case nlohmann::json::value_t::number_float:
            out += FormatNumber(v.get<double>());
            break;
        case nlohmann::json::value_t::binary:
            out += "[binary]";
            break;
        default:  // null and discarded
            out += "<nil>";
            break;
    }
}

// One open list or object while walking; iterative so that deeply nested answers cannot
// exhaust the stack.
struct Frame {
    const nlohmann::json* node;
    nlohmann::json::const_iterator next;
};

}  // namespace

std::string FormatNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    // Zero is settled here, with the sign of a negative zero kept.
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (ec != std::errc()) return "NaN";
    // buf holds "-d.ddde+XX": gather the digits and the exponent.
    std::string_view text(buf, static_cast<size_t>(end - buf));
    bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    std::string_view exp = text.substr(e + 1);
    // from_chars accepts a leading minus but no plus, so the plus has to go first.
    if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
    return Layout(negative, digits, exponent);
}

std::string FormatValue(const nlohmann::json& value) {
    if (!value.is_structured()) {
        std::string out;
        AppendScalar(out, value);
        return out;
    }
    std::string out;
    std::vector<Frame> stack;
    auto open = [&](const nlohmann::json& node) {
        out += node.is_object() ? "map[" : "[";
        stack.push_back({&node, node.cbegin()});
    };
    open(value);
    while (!stack.empty()) {
        Frame& top = stack.back();
        // An empty list or object closes at once, giving "[]" or "map[]".
        if (top.next == top.node->cend()) {
            out += ']';
            stack.pop_back();
            continue;
        }
        if (top.next != top.node->cbegin()) out += ' ';
        // The parent moves on before a child is opened, so it resumes at the next element once the
        // child's frame is popped.
        auto it = top.next++;
        if (top.node->is_object()) {
            out += it.key();
            out += ':';
        }
        if (it->is_structured()) {
            open(*it);  // may reallocate the stack: top is not used after this
        } else {
            AppendScalar(out, *it);
        }
    }
    return out;
}

}  // namespace zv::json
