// SPDX-License-Identifier: MIT
#include "session_bus.h"

#include "x_session.h"  // WaitUntil

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace wl {

using namespace std::chrono_literals;

// Gives a test a throwaway home, a D-Bus daemon of its own and a client to talk to it. The
// temporary folder comes first, because the daemon's socket, configuration and log all live in it,
// and Environment then names the same paths and the bus address. A BusClient connects by address;
// Call is Send followed by Await, while signals are asked for with Listen and taken from the same
// connection's queue. The Append functions fill an a{sv} dictionary for a call's arguments, and
// DictNumber reads a number back out of one.
SessionHome::SessionHome(const std::string& tag, const std::string& who)
{
    std::string dirTemplate = "/tmp/ostrevan-" + tag + "-XXXXXX";
    // mkdtemp overwrites the six X's in place, so the string holds the real path only after this
    // call.
    if (!mkdtemp(dirTemplate.data()))
        throw std::runtime_error("cannot make " + who + "'s folder");
    dir_ = dirTemplate;
    runtimeDir_ = dir_ + "/runtime";
    for (const char* sub : {"/runtime", "/home/.config", "/home/.local/share", "/home/.local/state", "/home/.cache"})
        std::filesystem::create_directories(dir_ + sub);
    // The XDG rules want the runtime folder open to its owner alone, and create_directories leaves
    // the mode to the umask.
    chmod(runtimeDir_.c_str(), 0700);
    // The destructor does not run for a constructor that throws, so the folder is removed here.
    // The error_code form keeps a failed removal from replacing the original exception.
    try {
        bus_ = std::make_unique<PrivateBus>(dir_);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        throw;
    }
}

SessionHome::~SessionHome()
{
    // The bus goes before the folder that holds its socket and log.
    bus_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::vector<std::pair<std::string, std::string>> SessionHome::Environment() const
{
    // The XDG folders are named outright because HOME supplies only their defaults: a value
    // inherited from the surrounding session would win over it.
    return {{"HOME", dir_ + "/home"},
            {"XDG_RUNTIME_DIR", runtimeDir_},
            {"XDG_CONFIG_HOME", dir_ + "/home/.config"},
            {"XDG_DATA_HOME", dir_ + "/home/.local/share"},
            {"XDG_STATE_HOME", dir_ + "/home/.local/state"},
            {"XDG_CACHE_HOME", dir_ + "/home/.cache"},
            {"DBUS_SESSION_BUS_ADDRESS", bus_->Address()}};
}

PrivateBus::PrivateBus(const std::string& dir)
{
    const std::string socket = dir + "/bus";
    const std::string config = dir + "/bus.conf";
    // A session bus for this test alone: anyone here may own any name and call anything.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:path=" << socket << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    e2e::SpawnOptions o;
    // With --nofork the daemon stays the very process started here, so Running() speaks of the
    // daemon itself.
    o.argv = {"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config};
    o.outputPath = dir + "/dbus.log";
    daemon_ = e2e::ChildProcess(o);
    struct stat st{};
    // A daemon that dies early also ends the wait, so its log is reported at once instead of after
    // 5 seconds; the second Running() check tells that case from success.
    if (!e2e::WaitUntil(5s, [&] { return stat(socket.c_str(), &st) == 0 || !daemon_.Running(); }) ||
        !daemon_.Running())
        throw std::runtime_error("the private D-Bus daemon did not come up: " + e2e::ReadFileText(dir + "/dbus.log"));
    address_ = "unix:path=" + socket;
}

BusClient::BusClient(const std::string& address)
{
    DBusError error;
    dbus_error_init(&error);
    // A private connection is not shared through libdbus's cache, so its owner must close it
    // before dropping the last reference.
    connection_ = dbus_connection_open_private(address.c_str(), &error);
    // Opening only sets up the transport; registering says Hello to the bus, which must come
    // before any other message.
    if (connection_ && !dbus_bus_register(connection_, &error)) {
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
        connection_ = nullptr;
    }
    if (!connection_) {
        // Copied first, since dbus_error_free releases the text.
        const std::string why = error.message ? error.message : "no reason given";
        dbus_error_free(&error);
        throw std::runtime_error("cannot connect to the private bus: " + why);
    }
    // With this on, libdbus would end the whole test process when the bus goes away.
    dbus_connection_set_exit_on_disconnect(connection_, false);
}

BusClient::~BusClient()
{
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

// Returns without waiting for the reply, so a test can act between the call and its answer. The
// result is to be passed to Await, which releases it.
DBusPendingCall* BusClient::Send(const char* destination, const char* path, const char* iface, const char* method,
                                 const std::function<void(DBusMessageIter&)>& build, std::chrono::milliseconds timeout)
{
    DBusMessage* m = dbus_message_new_method_call(destination, path, iface, method);
    if (build) {
        DBusMessageIter args;
        dbus_message_iter_init_append(m, &args);
        build(args);
    }
    // Stays null if the connection is already closed, which Await reports as a call that could not
    // be sent.
    DBusPendingCall* pending = nullptr;
    dbus_connection_send_with_reply(connection_, m, &pending, static_cast<int>(timeout.count()));
    dbus_connection_flush(connection_);
    dbus_message_unref(m);
    return pending;
}

// Uses up the pending call and returns the reply, or null with the reason in why if given. A
// timeout takes the error path too, as libdbus makes up a NoReply error for it.
Message BusClient::Await(DBusPendingCall* pending, std::string* why)
{
    if (!pending) {
        if (why)
            *why = "the call could not be sent";
        return nullptr;
    }
    dbus_pending_call_block(pending);
    Message reply(dbus_pending_call_steal_reply(pending));
    dbus_pending_call_unref(pending);
    if (reply && dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_ERROR) {
        if (why) {
            const char* text = nullptr;
            // text stays null when the error carries no string; otherwise it points into the reply
            // and is copied while that lives.
            dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
            *why = std::string(dbus_message_get_error_name(reply.get())) + ": " + (text ? text : "");
        }
        return nullptr;
    }
    if (!reply && why)
        *why = "no reply";
    return reply;
}

Message BusClient::Call(const char* destination, const char* path, const char* iface, const char* method,
                        const std::function<void(DBusMessageIter&)>& build, std::string* why,
                        std::chrono::milliseconds timeout)
{
    return Await(Send(destination, path, iface, method, build, timeout), why);
}

void BusClient::Listen(const std::string& rule)
{
    // Without an error argument libdbus does not wait for the bus to answer, so the flush sends
    // the rule out. Calls made later on this connection reach the bus after it.
    dbus_bus_add_match(connection_, rule.c_str(), nullptr);
    dbus_connection_flush(connection_);
}

// Compares the member name only, not the interface or path. Other messages popped on the way are
// dropped, so a signal that arrives before the awaited one cannot be waited for afterwards.
Message BusClient::WaitForSignal(const char* member, std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        // Blocks for at most 50 ms, so that the deadline is looked at again even on a silent bus.
        dbus_connection_read_write(connection_, 50);
        while (DBusMessage* m = dbus_connection_pop_message(connection_)) {
            Message message(m);
            if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_SIGNAL && dbus_message_get_member(m) &&
                std::string(dbus_message_get_member(m)) == member)
                return message;
        }
    }
    return nullptr;
}

namespace {

// value is the address of the datum, as libdbus wants: for a string, the address of the char
// pointer. The signature must agree with type, and the containers close innermost first.
void AppendEntry(DBusMessageIter& dict, const char* key, int type, const char* signature, const void* value)
{
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    dbus_message_iter_append_basic(&variant, type, value);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&dict, &entry);
}

}  // namespace

void AppendBool(DBusMessageIter& dict, const char* key, bool value)
{
    // A D-Bus boolean is read as 32 bits, wider than a C++ bool, hence the copy.
    const dbus_bool_t v = value;
    AppendEntry(dict, key, DBUS_TYPE_BOOLEAN, "b", &v);
}

void AppendString(DBusMessageIter& dict, const char* key, const char* value)
{
    AppendEntry(dict, key, DBUS_TYPE_STRING, "s", &value);
}

void AppendUint32(DBusMessageIter& dict, const char* key, std::uint32_t value)
{
    const dbus_uint32_t v = value;
    AppendEntry(dict, key, DBUS_TYPE_UINT32, "u", &v);
}

// Without fill the result is still a valid, empty a{sv}.
void AppendDict(DBusMessageIter& args, const std::function<void(DBusMessageIter&)>& fill)
{
    DBusMessageIter dict;
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    if (fill)
        fill(dict);
    dbus_message_iter_close_container(&args, &dict);
}

// The iterator is a copy, so the caller's position does not move. The wide result holds every
// uint32, such as 4294967295, beside the -1 that stands for no dictionary, no such key or another
// type; a stored int32 of -1 looks the same.
long long DictNumber(DBusMessageIter dict, const char* key)
{
    if (dbus_message_iter_get_arg_type(&dict) != DBUS_TYPE_ARRAY)
        return -1;
    DBusMessageIter entries;
    dbus_message_iter_recurse(&dict, &entries);
    // In an empty array the type is DBUS_TYPE_INVALID at once, so the loop is skipped.
    for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&entries)) {
        DBusMessageIter entry, variant;
        dbus_message_iter_recurse(&entries, &entry);
        const char* name = nullptr;
        dbus_message_iter_get_basic(&entry, &name);
        if (std::string(name) != key)
            continue;
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &variant);
        switch (dbus_message_iter_get_arg_type(&variant)) {
        case DBUS_TYPE_UINT32: {
            dbus_uint32_t v = 0;
            dbus_message_iter_get_basic(&variant, &v);
            return v;
        }
        case DBUS_TYPE_INT32: {
            dbus_int32_t v = 0;
            dbus_message_iter_get_basic(&variant, &v);
            return v;
        }
        default:
            return -1;
        }
    }
    return -1;
}

}  // namespace wl
