// SPDX-License-Identifier: MIT
// Counts the X requests one client sends and the replies it receives, as the server
// itself reports them through the RECORD extension. A reply is a round trip: Xlib
// waits for every reply it asks for (XSync, XGetGeometry, XQueryPointer, ...).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct RequestCounts {
    long presses = 0, releases = 0;              // key events delivered to the client
    int connections = 0;                         // how many of the process's connections were recorded
    long requestsAfterPress = 0;                 // requests sent between a KeyPress and the next key event
    long requestsAfterRelease = 0;
    long replies = 0, errors = 0;
    std::map<std::string, long> requests;        // by request name
    std::map<std::string, long> repliedRequests; // the requests that got a reply
};

class RequestCounter {
public:
    explicit RequestCounter(const std::string& display);
    ~RequestCounter();
    RequestCounter(const RequestCounter&) = delete;
    RequestCounter& operator=(const RequestCounter&) = delete;

    bool Available() const { return available_; }
    // Records the connections named by a resource of each (e.g. a window): all those of
    // one process, since a program may draw through another connection than its window's.
    void Start(const std::vector<std::uint32_t>& clientResources);
    void Drain();                              // reads what the server has recorded so far
    RequestCounts Stop();

    struct State;

private:
    State* s_ = nullptr;
    bool available_ = false;
};

}  // namespace bench
