/*
 * Checks how a response's status and headers are written out as the head of an HTTP/1.1 answer,
 * and which headers the writer sets itself.
 */
#include <gtest/gtest.h>

#include "platform/http/response_head.hpp"

using namespace zv::http;

TEST(ResponseHead, HandlerValuesCannotSplitTheAnswer) {
    Response res;
    res.status = 200;
    // Each CR and LF becomes one space, so the four before the html tag give four spaces and the
    // value stays on one line.
    res.headers.Add("X-Evil", "a\r\nSet-Cookie: stolen=1\r\n\r\n<html>");
    // A name with a space drops the whole header.
    res.headers.Add("Bad Name", "x");
    res.headers.Add("X-Nul", std::string("a\0b", 3));
    // This length and the Connection below give way to the ones derived from the arguments: 5
    // bytes, and false for closing.
    res.headers.Add("Content-Length", "999");
    res.headers.Add("Connection", "keep-alive");
    std::string head;
    AppendResponseHead(head, res, false, 5, "Mon, 02 Jan 2006 15:04:05 GMT");
    EXPECT_EQ(head,
              "HTTP/1.1 200 OK\r\n"
              "X-Evil: a  Set-Cookie: stolen=1    <html>\r\n"
              "X-Nul: a b\r\n"
              "Content-Length: 5\r\n"
              "Date: Mon, 02 Jan 2006 15:04:05 GMT\r\n"
              "Connection: close\r\n\r\n");
}

TEST(ResponseHead, NoLengthWhereNoBodyMayFollow) {
    for (int status : {204, 304}) {
        Response res;
        res.status = status;
        std::string head;
        AppendResponseHead(head, res, true, 10, "D");
        EXPECT_EQ(head.find("Content-Length"), std::string::npos) << status;
        EXPECT_EQ(head.find("Connection"), std::string::npos) << status;
    }
}
