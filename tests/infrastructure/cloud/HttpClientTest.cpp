/*
 * Tests the HTTP client against the fake service provided by the session fixture: joining paths to
 * the base URL, the rule that sends only to HTTPS or loopback bases, default and bearer headers,
 * how failures are delivered, and time-outs. The run helper starts one asynchronous request and
 * pumps the event loop until its callback fires or the limit passes, returning an empty optional
 * if it never fires. lastHeaders reads back the headers the fake service recorded for the most
 * recent request.
 */
#include "CloudSessionFixture.h"

#include "infrastructure/network/HttpClient.h"

#include <QJsonDocument>

namespace {

using Infrastructure::Network::HttpClient;
using Infrastructure::Network::HttpResponse;

class HttpClientTest : public CloudTesting::CloudSessionFixture {
protected:
    std::optional<HttpResponse> run(const std::function<void(HttpClient::Callback)>& start, int limitMs = 20000)
    {
        std::optional<HttpResponse> result;
        // The callback stores the response in the local optional that the wait loop polls.
        start([&result](const HttpResponse& response) { result = response; });
        TestSupport::processEventsUntil([&] { return result.has_value(); }, limitMs);
        return result;
    }

    QJsonObject lastHeaders() { return service().lastRequest().value("headers").toObject(); }
};

TEST_F(HttpClientTest, JoinsPathsToTheBaseUrl)
{
    struct Case {
        const char* base;
        const char* path;
        const char* url;
    } cases[] = {
        {"https://cloud.example.com//", "/api/v1/x", "https://cloud.example.com/api/v1/x"},
        {"https://cloud.example.com", "api/v1/x", "https://cloud.example.com/api/v1/x"},
        {"https://cloud.example.com", "//api", "https://cloud.example.com//api"},
        {"https://cloud.example.com", "HTTPS://other.example.com/a", "https://cloud.example.com/HTTPS://other.example.com/a"},
        {"https://cloud.example.com", "https://other.example.com/a", "https://other.example.com/a"},
    };
    for (const Case& c : cases) {
        HttpClient client;
        client.setBaseUrl(QString::fromUtf8(c.base));
        EXPECT_EQ(client.resolve(QString::fromUtf8(c.path)).toString(), QString::fromUtf8(c.url)) << c.base << " + " << c.path;
    }
}

TEST_F(HttpClientTest, SendsOnlyToHttpsOrLoopbackServices)
{
    struct Case {
        const char* base;
        bool allowed;
    } cases[] = {
        {"https://cloud.example.com", true},   {"http://127.0.0.1:8080", true}, {"http://localhost:1", true},
        {"http://[::1]:9000/api", true},       {"http://cloud.example.com", false},
        {"ftp://cloud.example.com", false},    {"not a url", false},
    };
    for (const Case& c : cases) {
        HttpClient client;
        client.setBaseUrl(QString::fromUtf8(c.base));
        EXPECT_EQ(client.isBaseUrlAllowed(), c.allowed) << c.base;
    }

    HttpClient client;
    client.setBaseUrl(QStringLiteral("http://cloud.example.com"));
    client.setAuthToken(QStringLiteral("secret-token"));
    // With a refused base the request is reported as failed, with status 0 and an error text.
    const auto response = run([&](auto done) { client.get(QStringLiteral("/api/v1/users/me"), done); });
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->statusCode, 0);
    EXPECT_FALSE(response->errorString.isEmpty());
}

TEST_F(HttpClientTest, SetsDefaultHeadersAndTheBearerOnlyForTheService)
{
    HttpClient client;
    // A trailing slash on the base must not double the slash in the joined URL.
    client.setBaseUrl(service().baseUrl() + "/");
    client.setAuthToken(QStringLiteral("token-1"));

    ASSERT_TRUE(run([&](auto done) { client.get(QStringLiteral("/api/v1/ai/credits"), done); }));
    EXPECT_EQ(lastHeaders().value("Content-Type").toString(), "application/json");
    EXPECT_EQ(lastHeaders().value("Authorization").toString(), "Bearer token-1");

    // A path without a leading slash resolves to the same URL, and a DELETE still carries the JSON
    // content type.
    ASSERT_TRUE(run([&](auto done) { client.deleteResource(QStringLiteral("api/v1/projects/1"), done); }));
    EXPECT_EQ(service().lastRequest().value("path").toString(), "/api/v1/projects/1");
    EXPECT_EQ(lastHeaders().value("Content-Type").toString(), "application/json");

    // postWithoutAuth leaves out Authorization even though a token is set, while post adds it.
    ASSERT_TRUE(run([&](auto done) { client.postWithoutAuth(QStringLiteral("/api/v1/usage-reports"), "{}", done); }));
    EXPECT_FALSE(lastHeaders().contains("Authorization"));
    ASSERT_TRUE(run([&](auto done) { client.post(QStringLiteral("/api/v1/usage-reports"), "{}", done); }));
    EXPECT_EQ(lastHeaders().value("Authorization").toString(), "Bearer token-1");

    ASSERT_TRUE(run([&](auto done) {
        // A per-call header overrides the default Content-Type.
        client.put(QStringLiteral("/api/v1/projects/1/revisions"), "PK",
                   {{QStringLiteral("Content-Type"), QStringLiteral("application/vnd.tarvo.tpack")}}, done);
    }));
    EXPECT_EQ(lastHeaders().value("Content-Type").toString(), "application/vnd.tarvo.tpack");

    // The same server under another host name is another origin: no bearer.
    const QString elsewhere = QStringLiteral("http://localhost:%1/api/v1/ai/credits").arg(service().port());
    ASSERT_TRUE(run([&](auto done) { client.get(elsewhere, done); }));
    EXPECT_FALSE(lastHeaders().contains("Authorization"));
    EXPECT_EQ(lastHeaders().value("Content-Type").toString(), "application/json");
}

TEST_F(HttpClientTest, DeliversFailedRepliesWithStatusBodyAndErrorText)
{
    HttpClient client;
    client.setBaseUrl(service().baseUrl());
    // Without a token the service answers 401; status, JSON body, headers and an error text all
    // reach the callback.
    const auto rejected = run([&](auto done) { client.get(QStringLiteral("/api/v1/users/me"), done); });
    ASSERT_TRUE(rejected.has_value());
    EXPECT_EQ(rejected->statusCode, 401);
    EXPECT_EQ(QJsonDocument::fromJson(rejected->body).object().value("code").toString(), "AUTH-4010");
    EXPECT_FALSE(rejected->errorString.isEmpty());
    EXPECT_TRUE(rejected->headers.contains(QStringLiteral("Content-Type")));

    HttpClient unreachable;
    // Port 1 on loopback refuses the connection, which gives status 0 and an empty body.
    unreachable.setBaseUrl(QStringLiteral("http://127.0.0.1:1"));
    const auto refused = run([&](auto done) { unreachable.get(QStringLiteral("/api/v1/users/me"), done); });
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->statusCode, 0);
    EXPECT_TRUE(refused->body.isEmpty());
    EXPECT_FALSE(refused->errorString.isEmpty());
}

TEST_F(HttpClientTest, StalledTransferEndsAtItsTimeOut)
{
    // The service would answer after 5 s; the client gives up long before.
    service().set({{"delayMs", 5000}});
    HttpClient client;
    client.setBaseUrl(service().baseUrl());
    // 300 ms is far below the 5 s delay, so the transfer is cut off with "Request timed out".
    client.setTransferTimeout(300);
    const auto response = run([&](auto done) { client.get(QStringLiteral("/api/v1/ai/credits"), done); });
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->statusCode, 0);
    EXPECT_EQ(response->errorString, "Request timed out");

    // A call may give its own, longer time-out.
    client.setTransferTimeout(100);
    service().set({{"delayMs", 400}});
    const auto slow = run([&](auto done) { client.getWithHeaders(QStringLiteral("/api/v1/ai/credits"), {}, done, 20000); });
    ASSERT_TRUE(slow.has_value());
    EXPECT_EQ(slow->statusCode, 401);
}

} // namespace
