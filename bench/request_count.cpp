// SPDX-License-Identifier: MIT
#include "request_count.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <poll.h>

#include <array>
#include <vector>
#include <chrono>

namespace bench {

namespace {

// The core protocol's request names, by major opcode.
const char* const kCoreRequests[128] = {
    "?", "CreateWindow", "ChangeWindowAttributes", "GetWindowAttributes", "DestroyWindow", "DestroySubwindows",
    "ChangeSaveSet", "ReparentWindow", "MapWindow", "MapSubwindows", "UnmapWindow", "UnmapSubwindows",
    "ConfigureWindow", "CirculateWindow", "GetGeometry", "QueryTree", "InternAtom", "GetAtomName",
    "ChangeProperty", "DeleteProperty", "GetProperty", "ListProperties", "SetSelectionOwner",
    "GetSelectionOwner", "ConvertSelection", "SendEvent", "GrabPointer", "UngrabPointer", "GrabButton",
    "UngrabButton", "ChangeActivePointerGrab", "GrabKeyboard", "UngrabKeyboard", "GrabKey", "UngrabKey",
    "AllowEvents", "GrabServer", "UngrabServer", "QueryPointer", "GetMotionEvents", "TranslateCoordinates",
    "WarpPointer", "SetInputFocus", "GetInputFocus", "QueryKeymap", "OpenFont", "CloseFont", "QueryFont",
    "QueryTextExtents", "ListFonts", "ListFontsWithInfo", "SetFontPath", "GetFontPath", "CreatePixmap",
    "FreePixmap", "CreateGC", "ChangeGC", "CopyGC", "SetDashes", "SetClipRectangles", "FreeGC", "ClearArea",
    "CopyArea", "CopyPlane", "PolyPoint", "PolyLine", "PolySegment", "PolyRectangle", "PolyArc", "FillPoly",
    "PolyFillRectangle", "PolyFillArc", "PutImage", "GetImage", "PolyText8", "PolyText16", "ImageText8",
    "ImageText16", "CreateColormap", "FreeColormap", "CopyColormapAndFree", "InstallColormap",
    "UninstallColormap", "ListInstalledColormaps", "AllocColor", "AllocNamedColor", "AllocColorCells",
    "AllocColorPlanes", "FreeColors", "StoreColors", "StoreNamedColor", "QueryColors", "LookupColor",
    "CreateCursor", "CreateGlyphCursor", "FreeCursor", "RecolorCursor", "QueryBestSize", "QueryExtension",
    "ListExtensions", "ChangeKeyboardMapping", "GetKeyboardMapping", "ChangeKeyboardControl",
    "GetKeyboardControl", "Bell", "ChangePointerControl", "GetPointerControl", "SetScreenSaver",
    "GetScreenSaver", "ChangeHosts", "ListHosts", "SetAccessControl", "SetCloseDownMode", "KillClient",
    "RotateProperties", "ForceScreenSaver", "SetPointerMapping", "GetPointerMapping", "SetModifierMapping",
    "GetModifierMapping", "?", "?", "?", "?", "?", "?", "?", "NoOperation"};

// The two connections a RECORD client keeps: one that controls the recording, one its
// data arrives on; and the context while it records. The callbacks set ended when the
// server has sent the last of it.
struct Recording {
    Display* control = nullptr;
    Display* data = nullptr;
    // Nonzero from Start or Arm until End. The Stop methods and the destructors test it to learn
    // whether a recording still has to be ended.
    XRecordContext context = 0;
    bool ended = false;

    // Connects both; false if either fails or the server has no RECORD.
    bool Open(const std::string& display)
    {
        // Both connections are tried before either is checked; the destructor closes whichever one
        // did open.
        control = XOpenDisplay(display.c_str());
        data = XOpenDisplay(display.c_str());
        int major = 0, minor = 0;
        return control && data && XRecordQueryVersion(control, &major, &minor);
    }

    // Disables the context, takes in what it still sends until its end (5 s at most),
    // and frees it.
    void End()
    {
        // Sent on the control connection, since the other is taken up by the recording. The sync
        // makes sure the server has handled it before the wait below begins.
        XRecordDisableContext(control, context);
        XSync(control, False);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            XRecordProcessReplies(data);
            // Looks again before sleeping, because the end may just have been processed and no
            // more data would then arrive to wake the poll.
            if (ended)
                break;
            pollfd pfd{ConnectionNumber(data), POLLIN, 0};
            // Waits in steps of 50 ms so that the deadline is checked even if the server stays
            // silent.
            poll(&pfd, 1, 50);
        }
        XRecordFreeContext(control, context);
        XSync(control, False);
        // Makes a later Stop return the stored result instead of ending a freed context.
        context = 0;
    }

    ~Recording()
    {
        if (data)
            XCloseDisplay(data);
        if (control)
            XCloseDisplay(control);
    }
};

}  // namespace

// Turns the stream of recorded data into counts. Key events move phase on, and each request is
// credited to the phase in force when it is processed.
struct RequestCounter::State : Recording {
    // Indexed by major opcode; an empty entry means no listed extension has that opcode.
    std::array<std::string, 256> extensions;
    // Replies carry no request name, only a sequence number. Its low 16 bits index this table,
    // which is why it has 65536 entries.
    std::array<std::string, 65536> bySequence;  // the request each sequence number named
    RequestCounts counts;
    enum { BeforeKeys, AfterPress, AfterRelease } phase = BeforeKeys;

    // Core requests have opcodes below 128. An extension request is named by its extension and
    // minor opcode: opcode 140 with minor 8 gives "RENDER.8" if 140 is RENDER's, or "ext140.8" if
    // it is unknown.
    std::string NameOf(const unsigned char* req) const
    {
        if (req[0] < 128)
            return kCoreRequests[req[0]];
        const std::string& ext = extensions[req[0]];
        return (ext.empty() ? "ext" + std::to_string(req[0]) : ext) + "." + std::to_string(req[1]);
    }

    // Xlib calls this for each recorded item from inside XRecordProcessReplies, so the counts
    // change only during Drain or End. The closure is the State given to Start.
    static void Intercept(XPointer closure, XRecordInterceptData* d)
    {
        auto* s = reinterpret_cast<State*>(closure);
        const auto* p = static_cast<const unsigned char*>(d->data);
        if (d->category == XRecordFromClient && p) {
            const std::string name = s->NameOf(p);
            ++s->counts.requests[name];
            s->bySequence[d->client_seq & 0xFFFF] = name;
            // For a press, three requests, a release and two requests, this adds 3 after the press
            // and 2 after the release. Requests before the first key are counted by name only.
            if (s->phase == AfterPress)
                ++s->counts.requestsAfterPress;
            else if (s->phase == AfterRelease)
                ++s->counts.requestsAfterRelease;
        } else if (d->category == XRecordFromServer && p) {
            // The first byte tells what the server sent: an error, a reply, or else an event's
            // type.
            if (p[0] == X_Error) {
                ++s->counts.errors;
            } else if (p[0] == X_Reply) {
                ++s->counts.replies;
                ++s->counts.repliedRequests[s->bySequence[d->client_seq & 0xFFFF]];
            } else if ((p[0] & 0x7F) == KeyPress) {
                ++s->counts.presses;
                s->phase = AfterPress;
            } else if ((p[0] & 0x7F) == KeyRelease) {
                ++s->counts.releases;
                s->phase = AfterRelease;
            }
        } else if (d->category == XRecordEndOfData) {
            s->ended = true;
        }
        // Every item must be given back here, whatever its category, or memory grows with the
        // recording.
        XRecordFreeData(d);
    }
};

// The state is allocated even if the connection fails, so the destructor has one path. Check
// Available before Start, which uses both connections unchecked.
RequestCounter::RequestCounter(const std::string& display)
{
    s_ = new State;
    available_ = s_->Open(display);
    if (!available_)
        return;
    int n = 0;
    char** names = XListExtensions(s_->control, &n);
    for (int i = 0; i < n; ++i) {
        int op = 0, ev = 0, err = 0;
        // Keeps only opcodes in the extension range, which also keeps the index inside the table.
        if (XQueryExtension(s_->control, names[i], &op, &ev, &err) && op >= 128 && op < 256)
            s_->extensions[static_cast<std::size_t>(op)] = names[i];
    }
    XFreeExtensionList(names);
}

RequestCounter::~RequestCounter()
{
    // An active recording is ended first, because its callback still points at the state about to
    // be deleted.
    if (s_->context)
        Stop();
    delete s_;
}

// Discards the counts of the previous recording, so take them with Stop before starting again.
void RequestCounter::Start(const std::vector<std::uint32_t>& clientResources)
{
    s_->counts = {};
    s_->counts.connections = static_cast<int>(clientResources.size());
    s_->phase = State::BeforeKeys;
    s_->ended = false;
    XRecordRange* range = XRecordAllocRange();
    range->core_requests = {X_MapWindow, X_PutImage};
    range->core_replies = {1, 127};
    range->ext_replies = {{128, 255}, {0, 65535}};
    range->delivered_events = {KeyPress, KeyRelease};
    range->errors = {0, 255};
    std::vector<XRecordClientSpec> specs(clientResources.begin(), clientResources.end());
    s_->context = XRecordCreateContext(s_->control, 0, specs.data(), static_cast<int>(specs.size()), &range, 1);
    XFree(range);
    // The two connections have no order between them. The sync ensures that the context exists on
    // the server before the data connection asks to enable it.
    XSync(s_->control, False);
    // Returns without waiting; recorded items come later, through Drain or End. The flush below is
    // needed to send the request now.
    XRecordEnableContextAsync(s_->data, s_->context, State::Intercept, reinterpret_cast<XPointer>(s_));
    XFlush(s_->data);
}

// Handles what has arrived without waiting for more.
void RequestCounter::Drain() { XRecordProcessReplies(s_->data); }

// Safe to call twice: with no active context it returns the last counts again.
RequestCounts RequestCounter::Stop()
{
    if (!s_->context)
        return s_->counts;
    s_->End();
    return s_->counts;
}

// Follows a single client from its connection to its first drawing, keeping the first time of each
// step.
struct StartRecorder::State : Recording {
    XID client = 0;  // the client followed: the first to connect after Arm
    StartTrace trace;
    bool recording = false;

    // Microseconds on a steady clock, which changes to the system time cannot disturb. Only
    // differences from readings of the same clock have meaning.
    static double Now()
    {
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    static void Intercept(XPointer closure, XRecordInterceptData* d)
    {
        auto* s = reinterpret_cast<State*>(closure);
        const auto* p = static_cast<const unsigned char*>(d->data);
        if (d->category == XRecordStartOfData) {
            s->recording = true;
        } else if (d->category == XRecordClientStarted && !s->client) {
            s->client = d->id_base;
            s->trace.connectedUs = Now();
        } else if (d->category == XRecordFromClient && p && s->client && d->id_base == s->client) {
            // A negative time means not seen yet, so later map requests do not overwrite the
            // first.
            if (p[0] == X_MapWindow && s->trace.mappedUs < 0)
                s->trace.mappedUs = Now();
            if (p[0] == X_PolyFillRectangle || p[0] == X_CopyArea || p[0] == X_PutImage)
                s->trace.drew = true;
        } else if (d->category == XRecordFromServer && p && s->client && d->id_base == s->client) {
            // Counting stops for good at the first drawing request: four replies, a fill and two
            // more replies give 4.
            if (p[0] == X_Reply && !s->trace.drew)
                ++s->trace.repliesBeforeDrawing;
        } else if (d->category == XRecordEndOfData) {
            s->ended = true;
        }
        XRecordFreeData(d);
    }
};

StartRecorder::StartRecorder(const std::string& display)
{
    s_ = new State;
    available_ = s_->Open(display);
}

StartRecorder::~StartRecorder()
{
    if (s_->context)
        Stop();
    delete s_;
}

// Blocks until the server reports that recording has begun, so a client launched after it returns
// is not missed. After 2 s without that report it returns all the same.
void StartRecorder::Arm()
{
    s_->trace = {};
    s_->client = 0;
    s_->recording = s_->ended = false;
    XRecordRange* range = XRecordAllocRange();
    range->core_requests = {1, 127};
    range->ext_requests = {{128, 255}, {0, 65535}};
    range->core_replies = {1, 127};
    range->ext_replies = {{128, 255}, {0, 65535}};
    range->client_started = True;
    // Limits the recording to clients that connect from now on, which leaves out the recorder's
    // own two connections.
    XRecordClientSpec spec = XRecordFutureClients;
    s_->context = XRecordCreateContext(s_->control, XRecordFromClientSequence, &spec, 1, &range, 1);
    XFree(range);
    XSync(s_->control, False);
    XRecordEnableContextAsync(s_->data, s_->context, State::Intercept, reinterpret_cast<XPointer>(s_));
    XFlush(s_->data);
    // Recording has begun once its start comes back.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!s_->recording && std::chrono::steady_clock::now() < deadline) {
        XRecordProcessReplies(s_->data);
        pollfd pfd{ConnectionNumber(s_->data), POLLIN, 0};
        // Checked again because the line above may have just taken in the start; without it, Arm
        // could sleep up to 10 ms for nothing.
        if (!s_->recording)
            poll(&pfd, 1, 10);
    }
}

// The callback stamps times as it runs, so the gap between calls limits how exact the trace is.
void StartRecorder::Drain() { XRecordProcessReplies(s_->data); }

// Ending the recording still takes in pending items, so the trace may gain steps here. A second
// call returns the same trace.
StartTrace StartRecorder::Stop()
{
    if (!s_->context)
        return s_->trace;
    s_->End();
    return s_->trace;
}

}  // namespace bench
