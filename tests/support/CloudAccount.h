#pragma once

// The stand-in cloud service's one user as a test or benchmark uses it: signed in, and with
// projects in the cloud as another computer would have put them there.

#include "infrastructure/cloud/CloudSession.h"
#include "infrastructure/cloud/CloudWorkspace.h"
#include "support/CoreTestApp.h"
#include "support/FakeCloudService.h"
#include "support/InMemoryTokenProtector.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace TestSupport {

// A session to the service, signed in as its user "alice@example.com"; signed out when the
// service did not let it in (tests check isLoggedIn).
inline std::unique_ptr<Infrastructure::Cloud::CloudSession> signedInCloudSession(const FakeCloudService& service)
{
    auto session = std::make_unique<Infrastructure::Cloud::CloudSession>(service.baseUrl(),
                                                                         std::make_shared<InMemoryTokenProtector>());
    bool done = false;
    session->login("alice@example.com", "correct horse",
                   [&](const Infrastructure::Cloud::CloudError&) { done = true; });
    processEventsUntil([&] { return done; });
    return session;
}

// Creates a cloud project and uploads each package as its next revision; the project's id, or 0
// when the service refused.
inline qint64 seedCloudProject(Infrastructure::Cloud::CloudSession& session, const QString& clientProjectId,
                               const QString& name, const QList<QByteArray>& revisions)
{
    using Infrastructure::Cloud::CloudError;
    std::optional<qint64> id;
    session.postJson("/api/v1/projects",
                     QJsonDocument(QJsonObject{{"clientProjectId", clientProjectId}, {"name", name}}).toJson(),
                     [&](const CloudError&, const QJsonValue& data) {
                         id = Infrastructure::Cloud::CloudWorkspace::wholeNumber(data.toObject().value("id"));
                     });
    if (!processEventsUntil([&] { return id.has_value(); }) || *id == 0)
        return 0;
    for (int base = 0; base < revisions.size(); ++base) {
        const QByteArray& package = revisions[base];
        std::optional<bool> uploaded;
        session.putRaw(QStringLiteral("/api/v1/projects/%1/revisions").arg(*id), package,
                       {{"Content-Type", "application/vnd.tarvo.tpack"},
                        {"X-Base-Revision", QString::number(base)},
                        {"X-Package-Sha256", QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex()}},
                       [&](const CloudError& error, const Infrastructure::Network::HttpResponse&) {
                           uploaded = error.isOk();
                       });
        if (!processEventsUntil([&] { return uploaded.has_value(); }) || !*uploaded)
            return 0;
    }
    return *id;
}

} // namespace TestSupport
