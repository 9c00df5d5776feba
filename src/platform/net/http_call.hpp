#pragma once
// Outgoing HTTP requests of any method, for clients of remote services: bodies streamed from a
// reader or sent as multipart forms, answers kept in memory (bounded) or written to a file.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/result.hpp"
#include "platform/io/file.hpp"

namespace zv::net {

// One part of a multipart/form-data body.
struct FormPart {
    std::string name;
    std::string value;             // the content when reader is null
    io::Reader* reader = nullptr;  // streamed content
    int64_t size = 0;              // bytes the reader yields
    std::string fileName;          // set for a file part

    static FormPart Text(std::string name, std::string value) {
        FormPart p;
        p.name = std::move(name);
        p.value = std::move(value);
        return p;
    }
    static FormPart File(std::string name, std::string fileName, io::Reader& reader, int64_t size) {
        FormPart p;
        p.name = std::move(name);
        p.fileName = std::move(fileName);
        p.reader = &reader;
        p.size = size;
        return p;
    }
};

struct HttpCall {
    std::string method = "GET";  // GET, HEAD, PUT, POST, DELETE
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // "Name" with an empty value
                                                               // removes a default header
    std::string body;                // sent when there is neither reader nor form
    io::Reader* reader = nullptr;    // streamed body
    int64_t readerLength = -1;       // -1: unknown, sent in chunks
    std::vector<FormPart> form;      // a multipart/form-data body
    io::File* sink = nullptr;        // when set, the answer's body is written here
    int64_t maxBodyBytes = 1 << 20;  // bound of an answer kept in memory
    bool followRedirects = false;
    std::chrono::seconds connectTimeout{10};
    std::chrono::seconds stallTimeout{60};  // fails when nothing moves for this long
};

struct HttpReply {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // of the final answer
    std::string body;                                          // empty when sent to the sink

    // The first value of a header, compared without regard to case; empty when absent.
    std::string Header(std::string_view name) const;
};

// Any status is a reply; only transport failures (and a failing reader or sink) are errors.
Result<HttpReply> Perform(const HttpCall& call);

}  // namespace zv::net
