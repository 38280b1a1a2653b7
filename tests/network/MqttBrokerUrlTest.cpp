#include "network/MqttBrokerUrl.h"

#include <gtest/gtest.h>

namespace veska {
namespace {

struct UrlCase {
    const char* text;
    const char* host;
    int port;
    bool tls;
    const char* user;
    const char* password;
    bool hasPassword;
};

TEST(MqttBrokerUrl, ParsesTheFormsUsersType) {
    const UrlCase cases[] = {
        {"mqtt://localhost", "localhost", 1883, false, "", "", false},
        {"mqtts://broker.example.org", "broker.example.org", 8883, true, "", "", false},
        {"MQTT://Host:1884/", "Host", 1884, false, "", "", false},
        {"  mqtt://10.0.0.2:65535  ", "10.0.0.2", 65535, false, "", "", false},
        {"localhost", "localhost", 1883, false, "", "", false},
        {"pi.local:1999", "pi.local", 1999, false, "", "", false},
        {"mqtt://[::1]", "::1", 1883, false, "", "", false},
        {"mqtts://[fe80::1]:9000", "fe80::1", 9000, true, "", "", false},
        {"mqtt://alice@h", "h", 1883, false, "alice", "", false},
        {"mqtt://alice:@h", "h", 1883, false, "alice", "", true},
        {"mqtt://alice:s3cret@h:1", "h", 1, false, "alice", "s3cret", true},
        // Escapes let any byte through; an unescaped ':' after the first belongs to the password.
        {"mqtts://al%40ice:p%3Aw%25d%2F@h", "h", 8883, true, "al@ice", "p:w%d/", true},
        {"mqtt://u:a:b@h", "h", 1883, false, "u", "a:b", true},
        {"mqtt://u:p@ss@h", "h", 1883, false, "u", "p@ss", true},
        {"mqtt://%C3%A9t%C3%A9:x@h", "h", 1883, false, "\xC3\xA9t\xC3\xA9", "x", true},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const auto url = MqttBrokerUrl::parse(QString::fromUtf8(c.text), &error);
        ASSERT_TRUE(url.has_value()) << error.toStdString();
        EXPECT_EQ(url->host.toStdString(), c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->tls, c.tls);
        EXPECT_EQ(url->user.toStdString(), c.user);
        EXPECT_EQ(url->password.toStdString(), c.password);
        EXPECT_EQ(url->hasPassword, c.hasPassword);
    }
}

TEST(MqttBrokerUrl, RejectsBadUrlsWithAReason) {
    struct BadCase {
        const char* text;
        const char* reasonContains;
    };
    const BadCase cases[] = {
        {"", "No broker given"},
        {"   ", "No broker given"},
        {"http://localhost", "scheme \"http\" is not supported"},
        {"tcp://localhost:1883", "scheme \"tcp\""},
        {"mqtt://", "names no host"},
        {"mqtt://:1883", "names no host"},
        {"mqtt://user@", "names no host"},
        {"mqtt://host:", "port \"\""},
        {"mqtt://host:0", "port \"0\""},
        {"mqtt://host:65536", "port \"65536\""},
        {"mqtt://host:+12", "port \"+12\""},
        {"mqtt://host:18 83", "port \"18 83\""},
        {"mqtt://host:abc", "port \"abc\""},
        {"mqtt://host/sensors", "path or query \"/sensors\""},
        {"mqtt://host?x=1", "path or query"},
        {"mqtt://ho st", "contains the character \" \""},
        {"mqtt://[::1", "closing \"]\""},
        {"mqtt://[::1]x", "after the IPv6 address"},
        {"mqtt://[nothex]", "is not an IPv6 address"},
        {"mqtt://:pw@host", "user name in the broker URL is empty"},
        {"mqtt://us%4ger@host", "invalid percent escape \"%4g\""},
        {"mqtt://u:pw%@host", "password in the broker URL has an incomplete percent escape"},
        {"mqtt://u:pw%2@host", "incomplete percent escape"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        EXPECT_FALSE(MqttBrokerUrl::parse(QString::fromUtf8(c.text), &error).has_value());
        EXPECT_NE(error.indexOf(QString::fromUtf8(c.reasonContains)), -1) << error.toStdString();
    }
}

TEST(MqttBrokerUrl, DisplayTextNeverShowsThePassword) {
    const auto url = MqttBrokerUrl::parse(QStringLiteral("mqtts://alice:s3cret@[::1]"));
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->displayText().toStdString(), "mqtts://alice@[::1]:8883");
}

}  // namespace
}  // namespace veska
