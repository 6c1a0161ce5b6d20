// SPDX-License-Identifier: MIT
// A private D-Bus session bus for one test's compositor (KWin's and mutter's D-Bus
// interfaces are how the tests read pixels, type and change the scale there), and a
// small client of it over libdbus: method calls with their replies, and signals; and the
// private folders and bus that KWin's and mutter's sessions both start from.
#pragma once

#include "child_process.h"

#include <dbus/dbus.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wl {

// dbus-daemon on a socket in dir, its configuration written there too; ended by its
// pid. Throws std::runtime_error if it does not come up.
class PrivateBus {
public:
    explicit PrivateBus(const std::string& dir);
    ~PrivateBus() { daemon_.Stop(); }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    const std::string& Address() const { return address_; }

private:
    std::string address_;
    e2e::ChildProcess daemon_;
};

// A desktop session's own place for one test: a folder under /tmp (ostrevan-tag-XXXXXX)
// with a runtime directory of mode 0700, a HOME with its XDG folders, and a private
// bus in it. The bus ends and the folder goes with the object. Throws std::runtime_error.
class SessionHome {
public:
    // who names the compositor in the error's text ("KWin").
    SessionHome(const std::string& tag, const std::string& who);
    ~SessionHome();
    SessionHome(const SessionHome&) = delete;
    SessionHome& operator=(const SessionHome&) = delete;

    const std::string& Path() const { return dir_; }
    const std::string& RuntimeDir() const { return runtimeDir_; }
    const std::string& BusAddress() const { return bus_->Address(); }
    // HOME, XDG_RUNTIME_DIR, the XDG_*_HOME folders and DBUS_SESSION_BUS_ADDRESS for the
    // session's own processes.
    std::vector<std::pair<std::string, std::string>> Environment() const;

private:
    std::string dir_;
    std::string runtimeDir_;
    std::unique_ptr<PrivateBus> bus_;
};

// One reply or signal; frees the message.
struct MessageDeleter {
    void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageDeleter>;

class BusClient {
public:
    // Connects to the bus at address. Throws std::runtime_error.
    explicit BusClient(const std::string& address);
    ~BusClient();
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    // A method call; build appends its arguments. The reply, or nothing with the error
    // in *why.
    Message Call(const char* destination, const char* path, const char* iface, const char* method,
                 const std::function<void(DBusMessageIter&)>& build, std::string* why,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Sends the call and returns at once; its reply is read by Await.
    DBusPendingCall* Send(const char* destination, const char* path, const char* iface, const char* method,
                          const std::function<void(DBusMessageIter&)>& build, std::chrono::milliseconds timeout);
    Message Await(DBusPendingCall* pending, std::string* why);
    // Listens for the signals a match rule names ("type='signal',interface='...'").
    void Listen(const std::string& rule);
    // The next signal of that member within the timeout, or nothing.
    Message WaitForSignal(const char* member, std::chrono::milliseconds timeout);
    DBusConnection* Raw() { return connection_; }

private:
    DBusConnection* connection_ = nullptr;
};

// Appends "key": variant(value) entries to an open a{sv}.
void AppendBool(DBusMessageIter& dict, const char* key, bool value);
void AppendString(DBusMessageIter& dict, const char* key, const char* value);
void AppendUint32(DBusMessageIter& dict, const char* key, std::uint32_t value);
// An a{sv}, its entries appended by fill.
void AppendDict(DBusMessageIter& args, const std::function<void(DBusMessageIter&)>& fill);
// A uint32 or int32 from a reply's a{sv} by key, or -1.
long long DictNumber(DBusMessageIter dict, const char* key);

}  // namespace wl
