// What the cloud service and the cloud workspace hand the program: the ".tarvosync" sidecar of a
// working copy, the service's JSON envelope, error answers (status, content type and body), the
// signed-in user's profile and the answer to a package upload. Each is read or refused without
// harm in time linear in its size, and keeps its own properties:
// - sidecar: ids and revisions are whole numbers a double holds exactly (0 for anything else),
//   and a record written back reads as itself;
// - envelope: a body that is not a JSON object is "SYS-0000" with no data; otherwise the code,
//   message and trace id are the object's own;
// - error answer: the envelope's code when there is one, else "OK" exactly for a 2xx status
//   and "SYS-0001" otherwise;
// - profile: the id is a whole number a double holds exactly, or 0;
// - upload answer: a revision above 0 only from an "OK" envelope whose data names exactly it.
//
// Input: one byte that picks the reader (its value modulo 5), then that reader's bytes; the error
// answer takes one more byte for the status and the content type.

#include "fuzz/FuzzSupport.h"
#include "infrastructure/cloud/CloudSession.h"
#include "infrastructure/cloud/CloudWorkspace.h"
#include "infrastructure/network/HttpResponse.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using Infrastructure::Cloud::CloudError;
using Infrastructure::Cloud::CloudSession;
using Infrastructure::Cloud::CloudSyncInfo;
namespace Workspace = Infrastructure::Cloud::CloudWorkspace;

const QString kClientId = QStringLiteral("6f1c7a52-3d0e-4c55-9a0b-2f1e7c9d4b11");
constexpr double kLargestWhole = 9007199254740992.0;

// A number the service or the sidecar gave, as the program must read it.
qint64 expectedWhole(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::fabs(number) > kLargestWhole || std::trunc(number) != number)
        return 0;
    return static_cast<qint64>(number);
}

QJsonObject objectOf(const QByteArray& bytes, bool* isObject)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    *isObject = error.error == QJsonParseError::NoError && document.isObject();
    return document.object();
}

// The working copy's folder in the scratch area, created once.
const QString& workingCopy()
{
    static const QString folder = [] {
        const QString root = QString::fromStdString(Fuzz::scratchDir()) + QStringLiteral("/workspace");
        ::setenv("TARVO_CLOUD_WORKSPACE_ROOT", root.toLocal8Bit().constData(), 1);
        const QString path = Workspace::folderPath(kClientId);
        if (path.isEmpty() || !QDir().mkpath(path))
            Fuzz::fail("cannot create the working copy");
        return path;
    }();
    return folder;
}

void sidecar(const QByteArray& bytes)
{
    workingCopy();
    {
        QFile file(Workspace::syncFilePath(kClientId));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            Fuzz::fail("cannot write the sidecar");
    }
    CloudSyncInfo info;
    Fuzz::withinLinearTime(static_cast<std::size_t>(bytes.size()), "sidecar",
                           [&] { info = Workspace::readSyncInfo(kClientId); });
    bool isObject = false;
    const QJsonObject object = objectOf(bytes, &isObject);
    const qint64 projectId = isObject ? expectedWhole(object.value(QStringLiteral("projectId"))) : 0;
    const qint64 revision = isObject ? expectedWhole(object.value(QStringLiteral("syncedRevision"))) : 0;
    if (info.projectId != projectId || info.syncedRevision != revision)
        Fuzz::fail("a sidecar number is read as another number");

    // What is read is what is written back, and reads back as itself.
    if (!info.lastSyncAt.isValid())
        return;
    if (!Workspace::writeSyncInfo(kClientId, info))
        Fuzz::fail("a sidecar that was read cannot be written");
    const CloudSyncInfo again = Workspace::readSyncInfo(kClientId);
    if (again.projectId != info.projectId || again.syncedRevision != info.syncedRevision ||
        again.syncedSha256 != info.syncedSha256 ||
        again.lastSyncAt.toString(Qt::ISODate) != info.lastSyncAt.toString(Qt::ISODate))
        Fuzz::fail("a sidecar written back reads as another record");
}

void envelope(const QByteArray& bytes)
{
    QJsonValue data;
    CloudError error;
    Fuzz::withinLinearTime(static_cast<std::size_t>(bytes.size()), "envelope",
                           [&] { error = CloudSession::parseEnvelope(bytes, &data); });
    bool isObject = false;
    const QJsonObject object = objectOf(bytes, &isObject);
    if (!isObject) {
        if (error.code != QLatin1String("SYS-0000") || !data.isNull())
            Fuzz::fail("an unreadable envelope is not SYS-0000 without data");
        return;
    }
    if (error.code != object.value(QStringLiteral("code")).toString() ||
        error.message != object.value(QStringLiteral("message")).toString() ||
        error.traceId != object.value(QStringLiteral("traceId")).toString() || data != object.value(QStringLiteral("data")))
        Fuzz::fail("an envelope is read as another envelope");
}

void errorAnswer(Fuzz::Bytes& input)
{
    static const int statuses[] = {0, 200, 204, 299, 300, 401, 403, 404, 409, 500, 502, 503};
    const uint8_t pick = input.empty() ? 0 : input.u8();
    Infrastructure::Network::HttpResponse response;
    response.statusCode = statuses[pick % (sizeof statuses / sizeof statuses[0])];
    if (pick & 0x80)
        response.headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json; charset=utf-8"));
    if (pick & 0x40)
        response.errorString = QStringLiteral("Connection refused");
    const std::string_view rest = input.rest();
    response.body = QByteArray(rest.data(), static_cast<int>(rest.size()));

    CloudError error;
    Fuzz::withinLinearTime(rest.size(), "error answer", [&] { error = CloudSession::errorFromResponse(response); });
    bool isObject = false;
    const QJsonObject object = objectOf(response.body, &isObject);
    const bool looksJson = (pick & 0x80) || response.body.trimmed().startsWith('{');
    const bool success = response.statusCode >= 200 && response.statusCode <= 299;
    // An envelope that itself says "SYS-0000" counts as unreadable, like a body that is not one.
    const QString envelopeCode = object.value(QStringLiteral("code")).toString();
    if (looksJson && isObject && envelopeCode != QLatin1String("SYS-0000")) {
        if (error.code != envelopeCode)
            Fuzz::fail("an error answer's envelope code is lost");
        return;
    }
    if (error.isOk() != success)
        Fuzz::fail("an answer without an envelope is taken as success without a 2xx status, or the other way");
    if (!success && error.code != QLatin1String("SYS-0001"))
        Fuzz::fail("an unreadable failed answer is not SYS-0001");
}

void profile(const QByteArray& bytes)
{
    QJsonValue data;
    CloudSession::parseEnvelope(bytes, &data);
    Infrastructure::Cloud::CloudProfile parsed;
    Fuzz::withinLinearTime(static_cast<std::size_t>(bytes.size()), "profile",
                           [&] { parsed = CloudSession::parseProfile(data.toObject()); });
    if (parsed.id != expectedWhole(data.toObject().value(QStringLiteral("id"))))
        Fuzz::fail("a profile id is read as another number");
}

void uploadAnswer(const QByteArray& bytes)
{
    qint64 revision = 0;
    Fuzz::withinLinearTime(static_cast<std::size_t>(bytes.size()), "upload answer",
                           [&] { revision = CloudSession::uploadedRevision(bytes); });
    if (revision < 0)
        Fuzz::fail("an upload answer gives a negative revision");
    if (revision == 0)
        return;
    bool isObject = false;
    const QJsonObject object = objectOf(bytes, &isObject);
    if (!isObject || object.value(QStringLiteral("code")).toString() != QLatin1String("OK") ||
        expectedWhole(object.value(QStringLiteral("data")).toObject().value(QStringLiteral("revision"))) != revision)
        Fuzz::fail("an upload answer gives a revision it does not name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Fuzz::Bytes input(data + 1, size - 1);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    switch (data[0] % 5) {
    case 0:
        sidecar(bytes);
        break;
    case 1:
        envelope(bytes);
        break;
    case 2:
        errorAnswer(input);
        break;
    case 3:
        profile(bytes);
        break;
    default:
        uploadAnswer(bytes);
        break;
    }
    return 0;
}
