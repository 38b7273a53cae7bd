#pragma once

#include "AppleJson.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace cloud
{
/** The answer to one AppleRequest. */
struct AppleReply {
    enum Error {
        NoError,      // an HTTP answer came (see nStatus)
        NetworkError, // no answer: refused, reset, host unknown, ...
        TimedOut,     // nothing came within the timeout
        TlsError,     // the certificate was not trusted, or the handshake failed
        ServerBusy,   // 429 or 503 beyond the bounded wait (only where waiting was asked for)
        TooLarge,     // the answer outgrew what is read into memory
        Stopped,      // the caller stopped the wait
        WriteFailed   // the request's sink refused a piece of the body
    };

    Error eError = NoError;
    int nStatus = 0; // the HTTP status; 0 when no answer came
    QByteArray byteBody;
    QList<QPair<QByteArray, QByteArray>> listHeaders;
    QString strError; // why it failed, for a person; never a secret

    bool isTransferError() const { return eError != NoError; }
    /** The first header of that name, any case; empty when none. */
    QByteArray header(const QByteArray &byteName) const
    {
        for (const auto &pair : listHeaders) {
            if (pair.first.compare(byteName, Qt::CaseInsensitive) == 0)
                return pair.second;
        }
        return QByteArray();
    }
    /** The body as a JSON object; empty when it is none. */
    QJsonObject json() const { return AppleJson::object(byteBody); }
};
} // namespace cloud
