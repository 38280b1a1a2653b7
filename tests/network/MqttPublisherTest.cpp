// The publisher against a real mosquitto broker started by each test.
#include "MosquittoBroker.h"
#include "TestSubscriber.h"

#include "network/MqttPublisher.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace veska {
namespace {

using namespace std::chrono_literals;
using test::MosquittoBroker;
using test::TestSubscriber;

// Runs the event loop (so queued signals arrive) until the condition holds.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

QByteArray readingJson(int sequence) {
    return QStringLiteral("{\"seq\":%1,\"si_value\":%2}").arg(sequence).arg(sequence * 0.5).toUtf8();
}

int sequenceOf(const std::string& json) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object().value("seq").toInt(-1);
}

class MqttPublisherTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MosquittoBroker::available())
            GTEST_SKIP() << "mosquitto is not installed at " << MosquittoBroker::kBinary
                         << " (Debian package \"mosquitto\"): broker tests skipped";
    }

    void startBroker(MosquittoBroker& broker) {
        std::string error;
        ASSERT_TRUE(broker.start(&error)) << error;
    }

    static MqttPublisherOptions optionsFor(int port, const QString& prefix) {
        MqttPublisherOptions options;
        options.brokerUrl = QStringLiteral("mqtt://127.0.0.1:%1").arg(port);
        options.topicPrefix = prefix;
        options.reconnectDelayMinSeconds = 1;
        options.reconnectDelayMaxSeconds = 1;
        return options;
    }

    static std::string topic(const QString& prefix, const char* leaf) { return (prefix + '/' + leaf).toStdString(); }
};

TEST_F(MqttPublisherTest, ReadingsArriveInOrderAndTheLastIsRetainedAsState) {
    MosquittoBroker broker;
    startBroker(broker);
    const QString prefix = QStringLiteral("veska/order");
    TestSubscriber subscriber(broker.port(), {topic(prefix, "reading")});
    std::string error;
    ASSERT_TRUE(subscriber.connect(&error)) << error;

    MqttPublisher publisher(optionsFor(broker.port(), prefix));
    std::vector<QThread*> signalThreads;
    QObject::connect(&publisher, &MqttPublisher::stateChanged, &publisher,
                     [&](MqttPublisher::State, const QString&) { signalThreads.push_back(QThread::currentThread()); },
                     Qt::DirectConnection);
    ASSERT_TRUE(publisher.start()) << publisher.errorText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return publisher.state() == MqttPublisher::State::Connected; }))
        << publisher.lastError().toStdString();

    constexpr int kReadings = 500;
    for (int i = 0; i < kReadings; ++i) publisher.publishReading(readingJson(i));
    ASSERT_TRUE(subscriber.waitForCount(topic(prefix, "reading"), kReadings));
    const std::vector<std::string> readings = subscriber.payloadsOn(topic(prefix, "reading"));
    for (int i = 0; i < kReadings; ++i) ASSERT_EQ(sequenceOf(readings[static_cast<std::size_t>(i)]), i);
    for (const TestSubscriber::Message& message : subscriber.messages()) EXPECT_FALSE(message.retained);
    EXPECT_EQ(publisher.counters().readingsPublished, static_cast<std::uint64_t>(kReadings));

    // A subscriber arriving later sees the current value at once.
    TestSubscriber late(broker.port(), {topic(prefix, "state")});
    ASSERT_TRUE(late.connect(&error)) << error;
    ASSERT_TRUE(late.waitForCount(topic(prefix, "state"), 1));
    const TestSubscriber::Message state = late.messages().front();
    EXPECT_TRUE(state.retained);
    EXPECT_EQ(sequenceOf(state.payload), kReadings - 1);

    // Signals reach the publisher's own thread, never libmosquitto's.
    ASSERT_TRUE(waitUntil([&] { return !signalThreads.empty(); }));
    for (QThread* thread : signalThreads) EXPECT_EQ(thread, QThread::currentThread());
}

TEST_F(MqttPublisherTest, StatusIsOnlineWhileConnectedAndOfflineAfterACleanStop) {
    MosquittoBroker broker;
    startBroker(broker);
    const QString prefix = QStringLiteral("veska/status");
    TestSubscriber subscriber(broker.port(), {topic(prefix, "status")});
    std::string error;
    ASSERT_TRUE(subscriber.connect(&error)) << error;

    MqttPublisher publisher(optionsFor(broker.port(), prefix));
    ASSERT_TRUE(publisher.start());
    ASSERT_TRUE(subscriber.waitForCount(topic(prefix, "status"), 1));
    publisher.stop();
    EXPECT_EQ(publisher.state(), MqttPublisher::State::Disconnected);
    ASSERT_TRUE(subscriber.waitForCount(topic(prefix, "status"), 2));
    EXPECT_EQ(subscriber.payloadsOn(topic(prefix, "status")), (std::vector<std::string>{"online", "offline"}));

    TestSubscriber late(broker.port(), {topic(prefix, "status")});
    ASSERT_TRUE(late.connect(&error)) << error;
    ASSERT_TRUE(late.waitForCount(topic(prefix, "status"), 1));
    EXPECT_EQ(late.messages().front().payload, "offline");
    EXPECT_TRUE(late.messages().front().retained);
}

TEST_F(MqttPublisherTest, LastWillSaysOfflineWhenThePublishingProcessIsKilled) {
    MosquittoBroker broker;
    startBroker(broker);
    const QString prefix = QStringLiteral("veska/killed");
    TestSubscriber subscriber(broker.port(), {topic(prefix, "status")});
    std::string error;
    ASSERT_TRUE(subscriber.connect(&error)) << error;

    std::string self = QCoreApplication::applicationFilePath().toStdString();
    std::string mode = "--publish-child";
    std::string port = std::to_string(broker.port());
    std::string prefixText = prefix.toStdString();
    char* argv[] = {self.data(), mode.data(), port.data(), prefixText.data(), nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ), 0);

    const bool online = subscriber.waitFor([&](const std::vector<TestSubscriber::Message>& messages) {
        return !messages.empty() && messages.back().payload == "online";
    });
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(online) << "the child never came online";
    ASSERT_TRUE(subscriber.waitForCount(topic(prefix, "status"), 2, 5s));
    EXPECT_EQ(subscriber.payloadsOn(topic(prefix, "status")).back(), "offline");
}

TEST_F(MqttPublisherTest, DiscoveryConfigFollowsTheUnit) {
    MosquittoBroker broker;
    startBroker(broker);
    const QString prefix = QStringLiteral("veska/bench");
    MqttPublisherOptions options = optionsFor(broker.port(), prefix);
    options.siValueField = QStringLiteral("value_si");
    MqttPublisher publisher(options);
    ASSERT_EQ(publisher.discoveryTopic(), QStringLiteral("homeassistant/sensor/veska_bench/config"));
    const std::string discovery = publisher.discoveryTopic().toStdString();
    TestSubscriber subscriber(broker.port(), {discovery});
    std::string error;
    ASSERT_TRUE(subscriber.connect(&error)) << error;

    publisher.setUnit(QStringLiteral("V"));  // before the connection: announced on connect
    ASSERT_TRUE(publisher.start());
    ASSERT_TRUE(subscriber.waitForCount(discovery, 1));
    ASSERT_TRUE(waitUntil([&] { return publisher.state() == MqttPublisher::State::Connected; }));
    publisher.setUnit(QStringLiteral("Ω"));
    publisher.setUnit(QStringLiteral("Ω"));  // unchanged: no new announcement
    publisher.setUnit(QStringLiteral("°C"));
    ASSERT_TRUE(subscriber.waitForCount(discovery, 3));
    std::this_thread::sleep_for(200ms);
    const std::vector<std::string> configs = subscriber.payloadsOn(discovery);
    ASSERT_EQ(configs.size(), 3U);

    const struct {
        const char* unit;
        const char* deviceClass;
    } expected[] = {{"V", "voltage"}, {"Ω", nullptr}, {"°C", "temperature"}};
    for (std::size_t i = 0; i < configs.size(); ++i) {
        SCOPED_TRACE(expected[i].unit);
        QJsonParseError parseError{};
        const QJsonObject config = QJsonDocument::fromJson(QByteArray::fromStdString(configs[i]), &parseError).object();
        ASSERT_EQ(parseError.error, QJsonParseError::NoError) << configs[i];
        EXPECT_EQ(config.value("unit_of_measurement").toString(), QString::fromUtf8(expected[i].unit));
        EXPECT_EQ(config.value("device_class").toString(), QString::fromUtf8(expected[i].deviceClass));
        EXPECT_EQ(config.value("state_topic").toString(), prefix + "/state");
        EXPECT_EQ(config.value("availability_topic").toString(), prefix + "/status");
        EXPECT_EQ(config.value("value_template").toString(), "{{ value_json.value_si }}");
    }

    TestSubscriber late(broker.port(), {discovery});
    ASSERT_TRUE(late.connect(&error)) << error;
    ASSERT_TRUE(late.waitForCount(discovery, 1));
    EXPECT_TRUE(late.messages().front().retained);
    EXPECT_EQ(late.messages().front().payload, configs.back());
}

// While the broker is away the caller keeps handing rows over at once; the newest rows
// up to the bound wait and go out when it returns, the oldest beyond it are counted.
TEST_F(MqttPublisherTest, RecordedRowsOutliveABrokerRestartWithinTheQueueBound) {
    // The broker keeps the durable subscriber's session across its restart.
    MosquittoBroker broker("persistence true\npersistence_location BROKER_DIR/\n");
    startBroker(broker);
    const QString prefix = QStringLiteral("veska/outage");
    const std::string recorded = topic(prefix, "recorded");
    TestSubscriber subscriber(broker.port(), {recorded}, "durable-subscriber", false);
    std::string error;
    ASSERT_TRUE(subscriber.connect(&error)) << error;

    MqttPublisherOptions options = optionsFor(broker.port(), prefix);
    options.recordedQueueLimit = 50;
    MqttPublisher publisher(options);
    ASSERT_TRUE(publisher.start());
    ASSERT_TRUE(waitUntil([&] { return publisher.state() == MqttPublisher::State::Connected; }));
    for (int i = 0; i < 10; ++i) publisher.publishRecorded(readingJson(i));
    ASSERT_TRUE(waitUntil([&] { return publisher.counters().recordedPublished == 10; }));

    broker.stop();
    ASSERT_TRUE(waitUntil([&] { return publisher.state() != MqttPublisher::State::Connected; }));
    const auto before = std::chrono::steady_clock::now();
    for (int i = 10; i < 80; ++i) {
        publisher.publishRecorded(readingJson(i));
        publisher.publishReading(readingJson(i));
    }
    // Generous: a blocked caller would wait for seconds. Real costs are in bench_mqtt.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    MqttPublisher::Counters counters = publisher.counters();
    EXPECT_EQ(counters.recordedQueued, 50U);
    EXPECT_EQ(counters.recordedDropped, 20U);
    EXPECT_EQ(counters.readingsSkipped, 70U);

    startBroker(broker);
    ASSERT_TRUE(waitUntil([&] { return publisher.counters().recordedPublished == 60; }, 15s))
        << publisher.lastError().toStdString();
    ASSERT_TRUE(subscriber.waitForCount(recorded, 60, 15s));
    std::this_thread::sleep_for(200ms);
    // QoS 1 is at least once: the restarted broker may hand the subscriber a row again.
    // What counts is that every kept row arrives, in order, and only the oldest were dropped.
    std::vector<int> received;
    std::set<int> seen;
    for (const std::string& payload : subscriber.payloadsOn(recorded)) {
        const int sequence = sequenceOf(payload);
        if (seen.insert(sequence).second) received.push_back(sequence);
    }
    std::vector<int> expected;
    for (int i = 0; i < 10; ++i) expected.push_back(i);
    for (int i = 30; i < 80; ++i) expected.push_back(i);
    EXPECT_EQ(received, expected);
    counters = publisher.counters();
    EXPECT_EQ(counters.recordedQueued, 0U);
    EXPECT_EQ(counters.recordedDropped, 20U);
}

// Rows the broker took but never acknowledged before it died are sent again.
TEST_F(MqttPublisherTest, RowsInFlightWhenTheBrokerDiesAreSentAgain) {
    MosquittoBroker broker("persistence true\npersistence_location BROKER_DIR/\nautosave_interval 1\n");
    startBroker(broker);
    const QString prefix = QStringLiteral("veska/inflight");
    const std::string recorded = topic(prefix, "recorded");
    TestSubscriber subscriber(broker.port(), {recorded}, "durable-inflight", false);
    std::string error;
    ASSERT_TRUE(subscriber.connect(&error)) << error;

    MqttPublisher publisher(optionsFor(broker.port(), prefix));
    ASSERT_TRUE(publisher.start());
    ASSERT_TRUE(waitUntil([&] { return publisher.state() == MqttPublisher::State::Connected; }));
    std::this_thread::sleep_for(3s);  // the broker saves every second or two: the subscription is on disk

    broker.pause();
    for (int i = 0; i < 30; ++i) publisher.publishRecorded(readingJson(i));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(publisher.counters().recordedPublished, 0U);
    broker.kill();
    startBroker(broker);

    ASSERT_TRUE(waitUntil([&] { return publisher.counters().recordedPublished == 30; }, 15s))
        << publisher.lastError().toStdString();
    ASSERT_TRUE(subscriber.waitForCount(recorded, 30, 15s)) << subscriber.payloadsOn(recorded).size() << broker.log();
    std::set<int> received;
    for (const std::string& payload : subscriber.payloadsOn(recorded)) received.insert(sequenceOf(payload));
    EXPECT_EQ(received.size(), 30U);
    EXPECT_EQ(*received.begin(), 0);
    EXPECT_EQ(*received.rbegin(), 29);
}

TEST_F(MqttPublisherTest, AnUnreachableBrokerNeverBlocksTheCaller) {
    const int port = MosquittoBroker::freePort();  // nothing listens there
    MqttPublisher publisher(optionsFor(port, QStringLiteral("veska/nobody")));
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(publisher.start());
    for (int i = 0; i < 1000; ++i) {
        publisher.publishReading(readingJson(i));
        publisher.publishRecorded(readingJson(i));
        publisher.setUnit(i % 2 ? QStringLiteral("V") : QStringLiteral("A"));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    ASSERT_TRUE(waitUntil([&] { return !publisher.lastError().isEmpty(); }, 5s));
    EXPECT_EQ(publisher.state(), MqttPublisher::State::Connecting);
    EXPECT_NE(publisher.lastError().indexOf(QStringLiteral("refused")), -1) << publisher.lastError().toStdString();
    EXPECT_EQ(publisher.counters().recordedQueued, 1000U);

    const auto stopping = std::chrono::steady_clock::now();
    publisher.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 3s);
    EXPECT_EQ(publisher.state(), MqttPublisher::State::Disconnected);
}

// A throwaway CA, a server certificate for 127.0.0.1 and one for another host name, made
// with the openssl tool.
bool makeCertificates(const std::string& directory, std::string* error) {
    const std::string d = "'" + directory + "'";
    const std::string script =
        "cd " + d + " && "
        "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nbasicConstraints=CA:FALSE\\n' > server.ext && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj '/CN=Veska test CA' -keyout ca.key -out ca.crt && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=127.0.0.1' "
        "-keyout server.key -out server.csr && "
        "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile server.ext -out server.crt && "
        // Signed by the same CA but for another host name.
        "printf 'subjectAltName=DNS:other.example\\n' > other.ext && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=other.example' "
        "-keyout other.key -out other.csr && "
        "openssl x509 -req -in other.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile other.ext -out other.crt";
    const std::string command = "(" + script + ") > " + d + "/openssl.log 2>&1";
    if (std::system(command.c_str()) != 0) {
        *error = "openssl failed; see " + directory + "/openssl.log";
        return false;
    }
    return true;
}

TEST_F(MqttPublisherTest, TlsWithTheGivenCaFileAndRefusedWithoutIt) {
    if (std::system("command -v openssl > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "the openssl tool is not installed (Debian package \"openssl\"): TLS test skipped";
    const int tlsPort = MosquittoBroker::freePort();
    const int wrongNamePort = MosquittoBroker::freePort();
    MosquittoBroker broker("listener " + std::to_string(tlsPort) +
                           " 127.0.0.1\ncafile BROKER_DIR/ca.crt\ncertfile BROKER_DIR/server.crt\n"
                           "keyfile BROKER_DIR/server.key\n"
                           "listener " + std::to_string(wrongNamePort) +
                           " 127.0.0.1\ncafile BROKER_DIR/ca.crt\ncertfile BROKER_DIR/other.crt\n"
                           "keyfile BROKER_DIR/other.key\n");
    std::string error;
    ASSERT_TRUE(makeCertificates(broker.directory(), &error)) << error;
    startBroker(broker);
    const QString prefix = QStringLiteral("veska/tls");
    TestSubscriber subscriber(broker.port(), {topic(prefix, "reading")});  // on the plain listener
    ASSERT_TRUE(subscriber.connect(&error)) << error;

    MqttPublisherOptions options = optionsFor(tlsPort, prefix);
    options.brokerUrl = QStringLiteral("mqtts://127.0.0.1:%1").arg(tlsPort);
    options.caFile = QString::fromStdString(broker.path("ca.crt"));
    MqttPublisher publisher(options);
    ASSERT_TRUE(publisher.start()) << publisher.errorText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return publisher.state() == MqttPublisher::State::Connected; }))
        << publisher.lastError().toStdString() << broker.log();
    publisher.publishReading(readingJson(7));
    ASSERT_TRUE(subscriber.waitForCount(topic(prefix, "reading"), 1));
    EXPECT_EQ(sequenceOf(subscriber.messages().front().payload), 7);

    // The system's CA store does not know the throwaway CA: the certificate is refused.
    options.caFile.clear();
    options.topicPrefix = QStringLiteral("veska/untrusted");
    MqttPublisher untrusted(options);
    ASSERT_TRUE(untrusted.start());
    ASSERT_TRUE(waitUntil([&] { return !untrusted.lastError().isEmpty(); }, 5s));
    EXPECT_NE(untrusted.state(), MqttPublisher::State::Connected);
    EXPECT_NE(untrusted.lastError().indexOf(QStringLiteral("certificate verify failed")), -1)
        << untrusted.lastError().toStdString();

    // A certificate from the trusted CA but for another host is refused as well.
    options.caFile = QString::fromStdString(broker.path("ca.crt"));
    options.brokerUrl = QStringLiteral("mqtts://127.0.0.1:%1").arg(wrongNamePort);
    options.topicPrefix = QStringLiteral("veska/wrongname");
    MqttPublisher wrongName(options);
    ASSERT_TRUE(wrongName.start());
    ASSERT_TRUE(waitUntil([&] { return !wrongName.lastError().isEmpty(); }, 5s));
    EXPECT_NE(wrongName.state(), MqttPublisher::State::Connected);
    EXPECT_NE(wrongName.lastError().indexOf(QStringLiteral("host name verification failed")), -1)
        << wrongName.lastError().toStdString();

    // A TLS failure is retried like any other: the user may fix the broker meanwhile.
    const std::string fromWrongNamePort = "on port " + std::to_string(wrongNamePort);
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::string log = broker.log();
            std::size_t attempts = 0;
            for (std::size_t at = log.find(fromWrongNamePort); at != std::string::npos;
                 at = log.find(fromWrongNamePort, at + 1))
                ++attempts;
            return attempts >= 3;
        },
        8s))
        << broker.log();
}

TEST_F(MqttPublisherTest, CredentialsFromTheUrlAreSentAndARefusalIsReported) {
    MosquittoBroker broker("allow_anonymous false\npassword_file BROKER_DIR/passwords\n");
    const std::string create = "mosquitto_passwd -c -b '" + broker.path("passwords") + "' alice 'p@ss:w%rd' > /dev/null 2>&1";
    if (std::system(create.c_str()) != 0) GTEST_SKIP() << "mosquitto_passwd (package \"mosquitto\") is not available";
    startBroker(broker);

    MqttPublisherOptions options = optionsFor(broker.port(), QStringLiteral("veska/auth"));
    options.brokerUrl = QStringLiteral("mqtt://alice:p%40ss%3Aw%25rd@127.0.0.1:%1").arg(broker.port());
    MqttPublisher publisher(options);
    ASSERT_TRUE(publisher.start());
    EXPECT_TRUE(waitUntil([&] { return publisher.state() == MqttPublisher::State::Connected; }))
        << publisher.lastError().toStdString();

    options.brokerUrl = QStringLiteral("mqtt://alice:wrong@127.0.0.1:%1").arg(broker.port());
    options.topicPrefix = QStringLiteral("veska/auth-wrong");
    MqttPublisher refused(options);
    ASSERT_TRUE(refused.start());
    ASSERT_TRUE(waitUntil([&] { return !refused.lastError().isEmpty(); }, 5s));
    // Later attempts fail the same way; the reason must stay the broker's, not "lost".
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(refused.state(), MqttPublisher::State::Connecting);
    EXPECT_NE(refused.lastError().indexOf(QStringLiteral("not authorised")), -1) << refused.lastError().toStdString();
}

TEST_F(MqttPublisherTest, StartRefusesWhatTheUserMustCorrect) {
    const struct {
        const char* url;
        const char* prefix;
        const char* caFile;
        const char* reason;
    } cases[] = {
        {"http://localhost", "veska/x", "", "not supported"},
        {"mqtt://localhost", "veska/+/x", "", "topic prefix"},
        {"mqtt://localhost", "veska/#", "", "topic prefix"},
        {"mqtts://localhost", "veska/x", "/nonexistent/ca.crt", "CA file \"/nonexistent/ca.crt\" cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        MqttPublisherOptions options;
        options.brokerUrl = QString::fromUtf8(c.url);
        options.topicPrefix = QString::fromUtf8(c.prefix);
        options.caFile = QString::fromUtf8(c.caFile);
        MqttPublisher publisher(options);
        EXPECT_FALSE(publisher.start());
        EXPECT_NE(publisher.errorText().indexOf(QString::fromUtf8(c.reason)), -1) << publisher.errorText().toStdString();
        EXPECT_EQ(publisher.state(), MqttPublisher::State::Disconnected);
    }
}

}  // namespace
}  // namespace veska
