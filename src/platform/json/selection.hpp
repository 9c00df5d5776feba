#pragma once
// A remote answer made into a document only where a reader will look: the templates of a reply
// name a few paths, and the rest of an answer that can run to megabytes (a list of a million
// numbers, say) is checked but never built. The text is checked whole, so an answer is taken or
// refused exactly as a full parse would, with the same reason.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/result.hpp"
#include "platform/json/parse.hpp"

namespace zv::json {

class Selection {
  public:
    // One step down a path: a name in an object, or the position index in a list (-1: none);
    // any matches every name and position.
    struct Step {
        std::string key;
        int64_t index = -1;
        bool any = false;
    };
    // What the reader needs where a path ends: the value whole, or only its kind and, for a
    // list, its length (the lists it counts).
    enum class End { Whole, Shape };

    Selection();
    ~Selection();
    Selection(Selection&&) noexcept;
    Selection& operator=(Selection&&) noexcept;

    void Add(std::span<const Step> path, End end);

    struct Node;

  private:
    friend Result<nlohmann::json> ParseSelected(std::string_view, const Selection&, size_t);
    std::unique_ptr<Node> root_;
};

// The document with what the selection names, and in place of the rest: nothing in an object,
// null in a list, and a list cut after its last selected position unless its length is
// selected. The reason, when the text is no JSON, is Parse's.
Result<nlohmann::json> ParseSelected(std::string_view text, const Selection& selection,
                                     size_t maxDepth = kMaxDepth);

}  // namespace zv::json
