// epd-web on an MQTT broker (Debian's libmosquitto): commands taken on topics under
// PREFIX/NAME/, the panel's state and picture published there retained, its availability with a
// last will, an answer on PREFIX/NAME/error for each payload refused, and Home Assistant's discovery
// messages. It connects from a thread of its own and connects again, with a growing pause, whenever
// the connection is lost or refused.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

struct mosquitto;
struct mosquitto_message;

namespace epd::web {

// Where the broker is: mqtt://HOST[:PORT] (1883) or mqtts://HOST[:PORT] (8883, TLS), an IPv6
// host in brackets; for any other text std::invalid_argument, whose what() is what was expected.
struct BrokerAddress {
    std::string host;
    int port = 1883;
    bool tls = false;
};
BrokerAddress brokerAddress(std::string_view url);

struct MqttOptions {
    BrokerAddress broker;
    std::string name;  // the panel's, in every topic and in Home Assistant's names
    std::string prefix = "epd2in13";
    std::string user;                               // empty: none, when anonymous is set
    std::string password;                           // read from a file, never from the command line
    std::filesystem::path caFile;                   // TLS: the authorities trusted; empty: the system's
    std::string discoveryPrefix = "homeassistant";  // empty: no discovery messages
    std::chrono::seconds keepAlive{60};
    std::chrono::seconds mostBackoff{60};
};

// Whether a name may stand in topics and entity ids: 1 to 64 of a-z, 0-9, '_' and '-'.
bool validPanelName(std::string_view name);

// What the bridge asks of the server. Each command throws std::runtime_error whose what() is the
// answer on the error topic; nothing is shown then.
class PanelCommands {
public:
    virtual void showScreen(std::string_view json) = 0;
    virtual void setValues(std::string_view json) = 0;
    virtual void showMessage(std::string_view payload) = 0;
    virtual void showPicture(std::span<const uint8_t> bytes) = 0;
    virtual void clear() = 0;
    // The state as JSON, and the picture the panel shows as PNG.
    virtual std::string state() const = 0;
    virtual std::string screenPng() const = 0;

protected:
    ~PanelCommands() = default;
};

// The most a payload may hold on each command topic; a larger one is refused, and the broker is
// asked (MQTT 5's maximum packet size) never to send one larger than a picture's.
inline constexpr std::size_t kMostScreenPayload = std::size_t{1} << 20;
inline constexpr std::size_t kMostValuesPayload = std::size_t{64} << 10;
inline constexpr std::size_t kMostMessagePayload = std::size_t{64} << 10;
inline constexpr std::size_t kMostPicturePayload = std::size_t{8} << 20;

class MqttBridge {
public:
    // std::runtime_error when libmosquitto cannot be set up with the options.
    MqttBridge(const MqttOptions &options, PanelCommands &commands);
    // Publishes "offline", then disconnects.
    ~MqttBridge();
    MqttBridge(const MqttBridge &) = delete;
    MqttBridge &operator=(const MqttBridge &) = delete;

    // The state and the picture, published again (retained); from any thread.
    void changed();

    std::string topic(std::string_view leaf) const { return base_ + std::string(leaf); }

private:
    static void onConnect(mosquitto *client, void *self, int code);
    static void onMessage(mosquitto *client, void *self, const mosquitto_message *message);
    static void onPublish(mosquitto *client, void *self, int id);
    void run();
    void take(const std::string &topic, std::span<const uint8_t> payload);
    void publish(const std::string &topic, std::string_view payload, bool retain, int *id = nullptr);
    void announce();

    MqttOptions options_;
    PanelCommands &commands_;
    std::string base_;  // PREFIX/NAME/
    mosquitto *client_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> connected_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    int offlineId_ = -1;
    bool offlineSent_ = false;
    std::string lastProblem_;  // the broker's refusal of the last connection
    std::string said_;         // the last problem said on standard error
    std::thread thread_;
};

}  // namespace epd::web
