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

// The start of the next client to connect, as the server sees it: when it connected,
// when it asked for its window to be mapped, and the replies it had before its first
// drawing request (a fill, a copy or an image). Replies are not round trips: the
// server answers pipelined requests one by one too. Times are the benchmark's clock when it read the record, so the
// record is drained often while the start is watched.
struct StartTrace {
    double connectedUs = -1, mappedUs = -1;
    int repliesBeforeDrawing = 0;
    bool drew = false;
};

class StartRecorder {
public:
    explicit StartRecorder(const std::string& display);
    ~StartRecorder();
    StartRecorder(const StartRecorder&) = delete;
    StartRecorder& operator=(const StartRecorder&) = delete;

    bool Available() const { return available_; }
    void Arm();       // records the next client that connects
    void Drain();     // reads what the server has recorded so far
    StartTrace Stop();

    struct State;

private:
    State* s_ = nullptr;
    bool available_ = false;
};

}  // namespace bench
