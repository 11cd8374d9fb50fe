// epd-web --mqtt against a real broker (Debian's mosquitto, started here on a free port with a
// password file), with mosquitto_pub and mosquitto_sub as the other side: Home Assistant's
// discovery messages, commands and what the emulated panel then shows, the refusals on the error
// topic, the broker's refusal of a wrong password, and availability with the last will.
#include "picture.h"
#include "run_program.h"
#include "scratch_folder.h"
#include "web_client.h"

#include "imageconv/imageconv.h"
#include "screen/screen.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char *kUser = "panel";
constexpr const char *kPassword = "s3cret-horse";

int freePort() {
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    ::bind(sock, reinterpret_cast<sockaddr *>(&address), size);
    ::getsockname(sock, reinterpret_cast<sockaddr *>(&address), &size);
    ::close(sock);
    return ntohs(address.sin_port);
}

bool accepting(int port) {
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(sock, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(sock);
    return connected;
}

// The broker, on a port of its own, that takes only the user with the password.
class Broker {
public:
    // With tls, its certificate is signed by an authority of the test's own, for 127.0.0.1.
    explicit Broker(const fs::path &folder, bool tls = false) : port_(freePort()), tls_(tls), folder_(folder) {
        const epd::test::Outcome made = epd::test::runShell(
            "mosquitto_passwd -b -c " + (folder / "passwords").string() + " " + kUser + " " + kPassword);
        EXPECT_EQ(made.status, 0) << made.errors;
        std::ofstream conf(folder / "broker.conf");
        conf << "listener " << port_ << " 127.0.0.1\nallow_anonymous false\n"
             << "password_file " << (folder / "passwords").string() << "\npersistence false\n";
        if (tls) {
            const epd::test::Outcome made = epd::test::runShell(
                "cd " + folder.string() +
                " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=test-authority -keyout ca.key "
                "-out ca.pem 2>&1 && openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout broker.key "
                "-out broker.csr 2>&1 && printf 'subjectAltName=IP:127.0.0.1' > san && openssl x509 -req -in "
                "broker.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile san -out broker.pem 2>&1 && "
                // The broker reads its key once it is no longer root.
                "chmod 644 broker.key");
            EXPECT_EQ(made.status, 0) << made.output;
            conf << "cafile " << (folder / "ca.pem").string() << "\ncertfile " << (folder / "broker.pem").string()
                 << "\nkeyfile " << (folder / "broker.key").string() << "\n";
        }
        conf.close();
        broker_ = std::make_unique<epd::test::Started>(
            std::vector<std::string>{EPD_MOSQUITTO, "-c", (folder / "broker.conf").string()});
        for (int tries = 0; tries < 200 && !accepting(port_); ++tries) std::this_thread::sleep_for(25ms);
    }
    int port() const { return port_; }
    std::string url() const { return (tls_ ? "mqtts://127.0.0.1:" : "mqtt://127.0.0.1:") + std::to_string(port_); }

    // What mosquitto_sub prints of `count` messages on the topic ("topic payload" a line), the
    // retained ones first.
    std::string take(const std::string &topic, int count) const {
        return epd::test::runShell(client("mosquitto_sub") + " -t '" + topic + "' -v -C " + std::to_string(count) +
                                   " -W 30")
            .output;
    }
    // The retained payload of one topic.
    std::string retained(const std::string &topic) const {
        const std::string line = take(topic, 1);
        const std::size_t space = line.find(' ');
        return space == std::string::npos ? "" : line.substr(space + 1, line.size() - space - 2);
    }
    void send(const std::string &topic, const std::string &payload) const {
        const fs::path file = fs::temp_directory_path() / ("payload-" + std::to_string(::getpid()));
        std::ofstream(file, std::ios::binary) << payload;
        const epd::test::Outcome sent =
            epd::test::runShell(client("mosquitto_pub") + " -t '" + topic + "' -f " + file.string());
        fs::remove(file);
        EXPECT_EQ(sent.status, 0) << sent.errors;
    }

private:
    std::string client(const std::string &program) const {
        return program + " -h 127.0.0.1 -p " + std::to_string(port_) + " -u " + kUser + " -P " + kPassword +
               (tls_ ? " --cafile " + (folder_ / "ca.pem").string() : "");
    }

    int port_;
    bool tls_;
    fs::path folder_;
    std::unique_ptr<epd::test::Started> broker_;
};

class WebOnBroker : public epd::test::FolderTest {
protected:
    explicit WebOnBroker(bool tls = false) : broker_(folder_.path(), tls) {
        std::ofstream(file("password")) << kPassword << "\n";
    }

    // epd-web on the broker, its standard error joined to its output; when it is to be online, once
    // the broker says it is.
    std::unique_ptr<epd::test::Started> start(const std::string &password = "password", const std::string &more = "",
                                              bool online = true) {
        const std::string command = std::string("exec ") + EPD_WEB_PATH + " --listen 127.0.0.1:0 --state " +
                                    file("state").string() + " --mqtt " + broker_.url() + " --mqtt-user " + kUser +
                                    " --mqtt-password-file " + file(password).string() + " --name hall " + more +
                                    " 2>&1";
        auto web = std::make_unique<epd::test::Started>(
            std::vector<std::string>{"/bin/sh", "-c", command},
            epd::test::RunOptions{.environment = {{"EPD_SIM_OUT", file("sim").string()}}});
        if (online) {
            for (int tries = 0; tries < 100 && broker_.retained("epd2in13/hall/availability") != "online"; ++tries)
                std::this_thread::sleep_for(50ms);
        }
        return web;
    }

    // The state once its screen number is `screen` (a bounded wait for the refresh).
    json stateAt(int screen) const {
        json state;
        for (int tries = 0; tries < 200; ++tries) {
            state = json::parse(broker_.retained("epd2in13/hall/state"), nullptr, false);
            if (!state.is_discarded() && state.value("screen", -1) == screen) break;
            std::this_thread::sleep_for(50ms);
        }
        return state;
    }

    Broker broker_;
};

// What a program said up to its first line holding `mark` (or its first 50 lines).
std::string saidUntil(epd::test::Started &program, std::string_view mark) {
    std::string said;
    for (int lines = 0; lines < 50; ++lines) {
        const std::optional<std::string> line = program.readLine();
        if (!line) break;
        said += *line;
        if (line->find(mark) != std::string::npos) break;
    }
    return said;
}

// The discovery messages against the fields Home Assistant's MQTT integration documents for each
// platform: a device, a unique id, availability, and the platform's own topics.
TEST_F(WebOnBroker, AnnouncesThePanelToHomeAssistantAndSaysItIsOnline) {
    const auto web = start();
    std::map<std::string, json> configs;
    std::istringstream lines(broker_.take("homeassistant/#", 5));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t space = line.find(' ');
        configs[line.substr(0, space)] = json::parse(line.substr(space + 1));
    }
    const std::string base = "homeassistant/";
    ASSERT_EQ(configs.size(), 5U);
    for (const auto &[topic, config] : configs) {
        SCOPED_TRACE(topic);
        EXPECT_EQ(config.at("device").at("identifiers"), json::array({"epd2in13_hall"}));
        EXPECT_EQ(config.at("availability"), json::parse(R"([{"topic":"epd2in13/hall/availability"}])"));
        EXPECT_TRUE(config.at("unique_id").get<std::string>().starts_with("epd2in13_hall_"));
        EXPECT_TRUE(config.at("name").is_string());
    }
    const json &text = configs.at(base + "text/epd2in13_hall/message/config");
    EXPECT_EQ(text.at("command_topic"), "epd2in13/hall/message/set");
    EXPECT_EQ(text.at("state_topic"), "epd2in13/hall/state");
    EXPECT_EQ(text.at("value_template"), "{{ value_json.message }}");
    const json &button = configs.at(base + "button/epd2in13_hall/clear/config");
    EXPECT_EQ(button.at("command_topic"), "epd2in13/hall/clear/set");
    EXPECT_EQ(button.at("payload_press"), "PRESS");
    const json &image = configs.at(base + "image/epd2in13_hall/screen/config");
    EXPECT_EQ(image.at("image_topic"), "epd2in13/hall/screen.png");
    EXPECT_EQ(image.at("content_type"), "image/png");
    const json &sensor = configs.at(base + "sensor/epd2in13_hall/state/config");
    EXPECT_EQ(sensor.at("state_topic"), "epd2in13/hall/state");
    EXPECT_EQ(sensor.at("value_template"), "{{ value_json.state }}");
    const json &refreshed = configs.at(base + "sensor/epd2in13_hall/last_refresh/config");
    EXPECT_EQ(refreshed.at("device_class"), "timestamp");
    EXPECT_EQ(refreshed.at("value_template"), "{{ value_json.lastRefresh }}");

    EXPECT_EQ(broker_.retained("epd2in13/hall/availability"), "online");
    const json state = json::parse(broker_.retained("epd2in13/hall/state"));
    EXPECT_EQ(state.at("state"), "idle");
    EXPECT_EQ(state.at("screen"), 0);
    EXPECT_TRUE(state.at("lastRefresh").is_null());
    EXPECT_TRUE(broker_.retained("epd2in13/hall/screen.png").starts_with("\x89PNG"));
}

std::string contentOf(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A screen, then a value that changes only its black: the emulated panel shows each, the second
// with a partial refresh; a bad payload is answered on the error topic and shows nothing.
TEST_F(WebOnBroker, TakesScreensValuesAndMessagesAndAnswersBadOnes) {
    const auto web = start();
    const fs::path examples = fs::path(EPD_SOURCE_DIR) / "examples/documents";
    const std::string document = contentOf(examples / "calendar.json");
    broker_.send("epd2in13/hall/screen/set", document);
    json state = stateAt(1);
    EXPECT_EQ(state.at("live"), "calendar");
    const epd::screen::Screen calendar = epd::screen::Screen::parse(document);
    EXPECT_EQ(epd::test::pictureIn(file("sim/01-full.png")), epd::image::pictureOf(calendar.render()));

    broker_.send("epd2in13/hall/value/event/set", "Swimming lessons");
    state = stateAt(2);
    epd::screen::Values values;
    values.set("event", "Swimming lessons");
    EXPECT_EQ(epd::test::pictureIn(file("sim/02-partial.png")), epd::image::pictureOf(calendar.render(values)));
    EXPECT_FALSE(state.at("lastRefresh").is_null());

    // Each refusal on the error topic, in the order sent, and nothing refreshed for any.
    std::string errors;
    std::thread listener([&] { errors = broker_.take("epd2in13/hall/error", 5); });
    std::this_thread::sleep_for(500ms);  // for the listener to subscribe; a late one only fails the test
    broker_.send("epd2in13/hall/screen/set", R"({"elements":[{"type":"circle","x":0,"y":0}]})");
    broker_.send("epd2in13/hall/values/set", R"({"t":{}})");
    broker_.send("epd2in13/hall/picture/set", "not a picture");
    broker_.send("epd2in13/hall/sideways/set", "x");
    broker_.send("epd2in13/hall/screen/set", std::string(1'048'577, ' '));
    listener.join();
    EXPECT_NE(
        errors.find(
            R"(epd2in13/hall/error {"error":"/elements/0/radius: missing: expected a whole number from 0 to 1000","topic":"epd2in13/hall/screen/set"})"),
        std::string::npos)
        << errors;
    EXPECT_NE(
        errors.find(
            R"({"error":"/t: expected a text, a number, an array of numbers, true, false or null","topic":"epd2in13/hall/values/set"})"),
        std::string::npos)
        << errors;
    EXPECT_NE(errors.find(R"({"error":"not a picture: send a PNG or a JPEG","topic":"epd2in13/hall/picture/set"})"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("no command is taken on this topic"), std::string::npos) << errors;
    EXPECT_NE(errors.find(R"({"error":"the screen document is 1048577 bytes, over the 1048576 taken")"),
              std::string::npos)
        << errors;

    broker_.send("epd2in13/hall/message/set", "Back at six");
    state = stateAt(3);
    EXPECT_EQ(state.at("message"), "Back at six");
    EXPECT_TRUE(state.at("live").is_null());
    EXPECT_TRUE(fs::exists(file("sim/03-full.png")));
    broker_.send("epd2in13/hall/clear/set", "PRESS");
    stateAt(4);
    EXPECT_EQ(epd::test::pictureIn(file("sim/04-full.png")), epd::image::pictureOf(epd::Canvas()));
}

TEST_F(WebOnBroker, SaysOfflineWhenStoppedAndTheLastWillWhenKilled) {
    auto web = start();
    EXPECT_EQ(web->stop(SIGTERM).status, 0);
    EXPECT_EQ(broker_.retained("epd2in13/hall/availability"), "offline");
    web = start();
    EXPECT_EQ(broker_.retained("epd2in13/hall/availability"), "online");
    // No word from the program: the broker says it for it.
    ::kill(web->pid(), SIGKILL);
    std::string availability;
    for (int tries = 0; tries < 100 && availability != "offline"; ++tries) {
        availability = broker_.retained("epd2in13/hall/availability");
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(availability, "offline");
}

TEST_F(WebOnBroker, AWrongPasswordIsTheBrokersRefusalAndItTriesAgain) {
    std::ofstream(file("wrong")) << "guessed\n";
    auto web = start("wrong", "", false);
    const std::string said = saidUntil(*web, "refused");
    EXPECT_NE(said.find("epd-web: MQTT 127.0.0.1:" + std::to_string(broker_.port()) +
                        ": the broker refused the connection: Not authorized; connecting again"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("connected to"), std::string::npos) << said;
    EXPECT_EQ(web->stop(SIGTERM).status, 0);
}

class WebOnTlsBroker : public WebOnBroker {
protected:
    WebOnTlsBroker() : WebOnBroker(true) {}
};

// With the authority that signed the broker's certificate it connects; with the system's, which
// did not, it does not, and says so.
TEST_F(WebOnTlsBroker, TrustsTheAuthorityItIsGivenAndNoOther) {
    auto web = start("password", "--mqtt-ca " + file("ca.pem").string());
    EXPECT_EQ(broker_.retained("epd2in13/hall/availability"), "online");
    EXPECT_EQ(web->stop(SIGTERM).status, 0);
    EXPECT_EQ(broker_.retained("epd2in13/hall/availability"), "offline");
    web = start("password", "", false);
    const std::string said = saidUntil(*web, "MQTT 127.0.0.1");
    EXPECT_NE(said.find("epd-web: MQTT 127.0.0.1:" + std::to_string(broker_.port()) +
                        ": TLS failed: the broker's certificate is not one that the authority trusted"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("connected to"), std::string::npos) << said;
    EXPECT_EQ(web->stop(SIGTERM).status, 0);
}

}  // namespace
