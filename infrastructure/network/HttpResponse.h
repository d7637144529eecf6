#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace Infrastructure::Network {

// One finished HTTP exchange as the cloud session reads it.
struct HttpResponse {
    int statusCode = 0;              // 0 when no HTTP response arrived (network, TLS, time-out)
    QByteArray body;                 // the whole body, also for failed replies
    QMap<QString, QString> headers;  // raw names as the server sent them, no case folding
    QString errorString;             // the network layer's text when the reply ended in error
    // A body streamed into a file (HttpClient::getToFile) that was cut off by the client.
    enum class FileFailure { None, TooLarge, WriteFailed };
    FileFailure fileFailure = FileFailure::None;
};

} // namespace Infrastructure::Network
