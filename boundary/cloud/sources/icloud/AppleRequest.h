#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <functional>

namespace cloud
{
struct AppleReply;

/** One request to an Apple host, as AppleHttp sends it (to the service root, if any). */
struct AppleRequest {
    QByteArray byteMethod = QByteArrayLiteral("GET");
    QUrl url;            // the Apple URL; AppleHttp maps it
    QByteArray byteBody; // sent when bBody is set (an empty PUT is sent without one)
    bool bBody = false;
    QList<QPair<QByteArray, QByteArray>> listHeaders;
    // Whether a 429 or 503 is waited out (its Retry-After, bounded) and sent again. Never
    // for the sign-in itself: Apple counts each retry against the account.
    bool bRetryBusy = false;
    // Where a successful (2xx) answer's body goes as it arrives, instead of into memory
    // (asset downloads): called with the answer's status and headers so far and each piece;
    // false ends the transfer (WriteFailed). Other answers' bodies stay in byteBody.
    std::function<bool(const AppleReply &head, const QByteArray &bytePiece)> fnSink;
};
} // namespace cloud
