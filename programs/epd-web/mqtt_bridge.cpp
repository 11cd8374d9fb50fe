/*
 * Connects the panel to an MQTT broker. A thread of its own connects, runs the client's loop and
 * connects again after a growing pause, until the destructor stops it. On each accepted connection
 * it subscribes to the command topics, says that the panel is online, and publishes the discovery
 * entries and the present state. Messages go from onMessage() to take(), which hands them to
 * PanelCommands; what take() throws is published as an error.
 */
#include "web/mqtt_bridge.h"

#include "cli/options.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace epd::web {

namespace {

using nlohmann::json;

constexpr int kLeastQos = 0;
constexpr int kSureQos = 1;
// What the command topics are, after PREFIX/NAME/.
constexpr std::string_view kSet = "/set";

struct Library {
    Library() { mosquitto_lib_init(); }
    ~Library() { mosquitto_lib_cleanup(); }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
};

// What went wrong with a connection, as a clause (the library's texts end in a full stop).
std::string problemOf(int code) {
    if (code == MOSQ_ERR_TLS) {
        return "TLS failed: the broker's certificate is not one that the authority trusted (--mqtt-ca, or the "
               "system's) signed for this host, or the broker speaks no TLS there";
    }
    // For MOSQ_ERR_ERRNO the cause is in errno, so this has to run before another failing call
    // overwrites it.
    std::string text = code == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(code);
    if (text.ends_with('.')) text.pop_back();
    return text;
}

}  // namespace

BrokerAddress brokerAddress(std::string_view url) {
    BrokerAddress address;
    std::string_view rest;
    if (url.starts_with("mqtt://")) {
        rest = url.substr(7);
    } else if (url.starts_with("mqtts://")) {
        rest = url.substr(8);
        address.tls = true;
        address.port = 8883;
    } else {
        throw std::invalid_argument("mqtt://HOST[:PORT] or mqtts://HOST[:PORT]");
    }
    if (rest.ends_with('/')) rest.remove_suffix(1);
    if (rest.find('/') != std::string_view::npos || rest.find('@') != std::string_view::npos)
        throw std::invalid_argument("a host and a port alone, without a path or a user");
    std::string_view host = rest;
    std::string_view port;
    // An IPv6 address has colons of its own, so only brackets tell where it ends and the port
    // begins. Without them ::1 is cut at its first colon and refused for its empty host.
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) throw std::invalid_argument("an IPv6 host in brackets, [HOST]");
        host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':') throw std::invalid_argument("[HOST]:PORT");
            port = rest.substr(close + 2);
        }
    } else if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (host.empty()) throw std::invalid_argument("a host");
    address.host = host;
    if (!port.empty()) {
        const std::optional<int> number = cli::numberOf<int>(port);
        if (!number || *number < 1 || *number > 65535) throw std::invalid_argument("a port from 1 to 65535");
        address.port = *number;
    }
    return address;
}

// The name becomes a level of the panel's topics and a part of the client id, so the characters
// with a meaning in MQTT topics (/, + and #) have to stay out. Capitals are refused too.
bool validPanelName(std::string_view name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

MqttBridge::MqttBridge(const MqttOptions &options, PanelCommands &commands)
    : options_(options), commands_(commands), base_(options.prefix + "/" + options.name + "/") {
    // Set up once, by the first bridge and before its client is made, and cleaned up as the
    // program ends.
    static const Library library;
    // The client id comes from the name, so two panels of one name on a broker would push each
    // other off. The static callbacks get this back as self.
    client_ = mosquitto_new(("epd2in13-" + options.name).c_str(), true, this);
    if (client_ == nullptr) throw std::runtime_error("cannot set up the MQTT client");
    const auto check = [this](int code, const std::string &what) {
        if (code == MOSQ_ERR_SUCCESS) return;
        // A constructor that throws gets no destructor call, so the client is freed here.
        mosquitto_destroy(client_);
        throw std::runtime_error(what + ": " + mosquitto_strerror(code));
    };
    check(mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5), "MQTT 5");
    check(mosquitto_threaded_set(client_, true), "the MQTT client's thread");
    if (!options.user.empty())
        check(mosquitto_username_pw_set(client_, options.user.c_str(), options.password.c_str()),
              "the MQTT user and password");
    if (options.broker.tls) {
        const bool own = !options.caFile.empty();
        check(mosquitto_tls_set(client_, own ? options.caFile.c_str() : nullptr, own ? nullptr : "/etc/ssl/certs",
                                nullptr, nullptr, nullptr),
              "TLS with the broker");
    }
    // The broker says "offline" for a panel that went away without saying so.
    const std::string will = topic("availability");
    // The will travels in the connection request, so it is set before run() connects. 7 is the
    // length of "offline"; it is retained for subscribers that come later.
    check(mosquitto_will_set(client_, will.c_str(), 7, "offline", kSureQos, true), "the last will");
    mosquitto_connect_callback_set(client_, &MqttBridge::onConnect);
    mosquitto_message_callback_set(client_, &MqttBridge::onMessage);
    mosquitto_publish_callback_set(client_, &MqttBridge::onPublish);
    thread_ = std::thread([this] { run(); });
}

MqttBridge::~MqttBridge() {
    if (connected_) {
        // Sent before the connection is closed, or given up after a while: the last will says it then.
        std::unique_lock lock(mutex_);
        // The mutex is held while offlineId_ is written, so onPublish() cannot compare the id too
        // early; wait_for() then lets go of it for the callback.
        publish(topic("availability"), "offline", true, &offlineId_);
        wake_.wait_for(lock, std::chrono::seconds(3), [this] { return offlineSent_; });
    }
    // The flag comes before the disconnect, so that run() sees it when its loop returns and does
    // not connect again. The thread is joined before the client it uses is destroyed.
    stopping_ = true;
    mosquitto_disconnect(client_);
    wake_.notify_all();
    thread_.join();
    mosquitto_destroy(client_);
}

void MqttBridge::run() {
    std::chrono::seconds pause{1};
    mosquitto_property *properties = nullptr;
    // Tells the broker the largest packet to send. A packet counts its topic and headers besides
    // the payload, hence the room above the largest picture. A picture slightly over the limit
    // still arrives, and take() can answer it with an error.
    mosquitto_property_add_int32(&properties, MQTT_PROP_MAXIMUM_PACKET_SIZE,
                                 static_cast<uint32_t>(kMostPicturePayload + 4096));
    // Half the keep-alive, in milliseconds, so that the loop returns in time for its pings: 60 s
    // gives 30000.
    const int wait = static_cast<int>(std::chrono::milliseconds(options_.keepAlive).count() / 2);
    while (!stopping_) {
        int code = mosquitto_connect_bind_v5(client_, options_.broker.host.c_str(), options_.broker.port,
                                             static_cast<int>(options_.keepAlive.count()), nullptr, properties);
        // Success from the connect call does not yet mean that the broker accepted; its answer
        // comes through onConnect() during the loop.
        while (code == MOSQ_ERR_SUCCESS && !stopping_) {
            code = mosquitto_loop(client_, wait, 1);
            // Only an accepted connection brings the pause back to 1 s, so a broker that keeps
            // refusing meets longer and longer pauses.
            if (connected_) pause = std::chrono::seconds(1);
        }
        connected_ = false;
        if (stopping_) break;
        std::unique_lock lock(mutex_);
        // The reason of a refusal, left by onConnect(), comes first: the loop's own code would
        // only tell of the disconnect that followed.
        const std::string problem = !lastProblem_.empty() ? lastProblem_ : problemOf(code);
        lastProblem_.clear();
        // Said once, until it changes or a connection comes between.
        if (problem != said_) {
            std::cerr << "epd-web: MQTT " << options_.broker.host << ":" << options_.broker.port << ": " << problem
                      << "; connecting again, after " << pause.count() << " s at first" << std::endl;
            said_ = problem;
        }
        wake_.wait_for(lock, pause, [this] { return stopping_.load(); });
        pause = std::min(pause * 2, options_.mostBackoff);
    }
    mosquitto_property_free_all(&properties);
}

void MqttBridge::onConnect(mosquitto *client, void *self, int code) {
    auto *bridge = static_cast<MqttBridge *>(self);
    if (code != 0) {
        const std::lock_guard lock(bridge->mutex_);
        // MQTT 5 reason codes (135, "Not authorized").
        bridge->lastProblem_ = std::string("the broker refused the connection: ") + mosquitto_reason_string(code);
        mosquitto_disconnect(client);
        return;
    }
    // Set before changed() below, which publishes nothing while this is false.
    bridge->connected_ = true;
    {
        const std::lock_guard lock(bridge->mutex_);
        bridge->said_.clear();
    }
    std::cerr << "epd-web: MQTT: connected to " << bridge->options_.broker.host << ":" << bridge->options_.broker.port
              << " as " << bridge->options_.prefix << "/" << bridge->options_.name << std::endl;
    // Subscribed anew at each connection, since the client asks for a clean session. A + stands
    // for one level, so value/NAME/set needs a filter of its own.
    for (const std::string &filter : {bridge->topic("+/set"), bridge->topic("value/+/set")})
        mosquitto_subscribe(client, nullptr, filter.c_str(), kSureQos);
    // Retained, so it replaces an "offline" that the last will left.
    bridge->publish(bridge->topic("availability"), "online", true);
    bridge->announce();
    bridge->changed();
}

void MqttBridge::onPublish(mosquitto *, void *self, int id) {
    auto *bridge = static_cast<MqttBridge *>(self);
    const std::lock_guard lock(bridge->mutex_);
    if (id != bridge->offlineId_) return;
    bridge->offlineSent_ = true;
    bridge->wake_.notify_all();
}

void MqttBridge::onMessage(mosquitto *, void *self, const mosquitto_message *message) {
    auto *bridge = static_cast<MqttBridge *>(self);
    const std::string topic = message->topic;
    const std::span<const uint8_t> payload(static_cast<const uint8_t *>(message->payload),
                                           static_cast<std::size_t>(std::max(message->payloadlen, 0)));
    // An exception must not pass through the C library that calls this, so a failed command
    // becomes a message on the error topic.
    try {
        bridge->take(topic, payload);
    } catch (const std::exception &error) {
        const json answer{{"topic", topic}, {"error", error.what()}};
        // The topic or the error text may hold bytes that are not UTF-8; replacing them keeps
        // dump() from throwing inside this handler.
        bridge->publish(bridge->topic("error"), answer.dump(-1, ' ', false, json::error_handler_t::replace), false);
    }
}

void MqttBridge::take(const std::string &topic, std::span<const uint8_t> payload) {
    // Both subscribed filters begin with base_, so there is always that much to cut off.
    const std::string_view leaf = std::string_view(topic).substr(base_.size());
    const std::string_view text(reinterpret_cast<const char *>(payload.data()), payload.size());
    const auto bounded = [&](std::size_t most, std::string_view what) {
        if (payload.size() > most)
            throw std::runtime_error(std::string(what) + " is " + std::to_string(payload.size()) + " bytes, over the " +
                                     std::to_string(most) + " taken");
    };
    if (leaf.starts_with("value/")) {
        const std::string_view name = leaf.substr(6, leaf.size() - 6 - kSet.size());
        bounded(kMostValuesPayload, "the value");
        // The payload goes in as a JSON string, whatever it looks like: 21.5 for temp becomes
        // {"temp":"21.5"}. With strict handling dump() throws on bytes that are not UTF-8, and
        // onMessage() reports it.
        commands_.setValues(
            json{{std::string(name), std::string(text)}}.dump(-1, ' ', false, json::error_handler_t::strict));
    } else if (leaf == "screen/set") {
        bounded(kMostScreenPayload, "the screen document");
        commands_.showScreen(text);
    } else if (leaf == "values/set") {
        bounded(kMostValuesPayload, "the values");
        commands_.setValues(text);
    } else if (leaf == "message/set") {
        bounded(kMostMessagePayload, "the message");
        commands_.showMessage(text);
    } else if (leaf == "picture/set") {
        bounded(kMostPicturePayload, "the picture");
        commands_.showPicture(payload);
    } else if (leaf == "clear/set") {
        commands_.clear();
    } else {
        throw std::runtime_error("no command is taken on this topic: send to screen/set, values/set, "
                                 "value/NAME/set, message/set, picture/set or clear/set");
    }
}

// What is retained goes out at QoS 1, the rest at QoS 0. A given id receives the message's number,
// which onPublish() later gets.
void MqttBridge::publish(const std::string &topic, std::string_view payload, bool retain, int *id) {
    mosquitto_publish(client_, id, topic.c_str(), static_cast<int>(payload.size()), payload.data(),
                      retain ? kSureQos : kLeastQos, retain);
}

// Skipped without a connection, as onConnect() publishes the present state anyway.
void MqttBridge::changed() {
    if (!connected_) return;
    publish(topic("state"), commands_.state(), true);
    publish(topic("screen.png"), commands_.screenPng(), true);
}

// Publishes one retained configuration per entity, so that a hub that starts later still finds
// them. For a panel named hall the message field goes to text/epd2in13_hall/message/config under
// the discovery prefix; an empty prefix turns all of this off.
void MqttBridge::announce() {
    if (options_.discoveryPrefix.empty()) return;
    const std::string id = "epd2in13_" + options_.name;
    const json device{{"identifiers", {id}},
                      {"name", "Panel " + options_.name},
                      {"model", "2.13-inch e-paper, black, white and red, 250 x 122"},
                      {"manufacturer", "epd2in13"}};
    const json availability{{"topic", topic("availability")}};
    const auto entity = [&](std::string_view component, std::string_view object, json config) {
        // The ids are made from the panel's name and the object, so a restart describes the same
        // entities again rather than adding new ones.
        config["unique_id"] = id + "_" + std::string(object);
        config["object_id"] = id + "_" + std::string(object);
        config["device"] = device;
        config["availability"] = json::array({availability});
        publish(options_.discoveryPrefix + "/" + std::string(component) + "/" + id + "/" + std::string(object) +
                    "/config",
                config.dump(), true);
    };
    // The templates here and below read message, state and lastRefresh out of the one state
    // document, so renaming a field there breaks its entity.
    entity("text", "message",
           {{"name", "Message"},
            {"command_topic", topic("message/set")},
            {"state_topic", topic("state")},
            {"value_template", "{{ value_json.message }}"},
            {"max", 255},
            {"icon", "mdi:message-text"}});
    entity(
        "button", "clear",
        {{"name", "Clear"}, {"command_topic", topic("clear/set")}, {"payload_press", "PRESS"}, {"icon", "mdi:eraser"}});
    entity("image", "screen",
           {{"name", "Screen"}, {"image_topic", topic("screen.png")}, {"content_type", "image/png"}});
    entity("sensor", "state",
           {{"name", "State"},
            {"state_topic", topic("state")},
            {"value_template", "{{ value_json.state }}"},
            {"json_attributes_topic", topic("state")},
            {"icon", "mdi:tablet"}});
    entity("sensor", "last_refresh",
           {{"name", "Last refresh"},
            {"state_topic", topic("state")},
            {"value_template", "{{ value_json.lastRefresh }}"},
            {"device_class", "timestamp"}});
}

}  // namespace epd::web
