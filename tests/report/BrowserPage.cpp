/*
 * Starts a headless Chromium on a private temporary profile, reads its DevTools port from a file
 * the browser writes into that profile, asks the browser's HTTP list for the page target and opens
 * a WebSocket to it. Every command then goes through call(), which sends one JSON message with a
 * fresh id and runs a local event loop until the answer with that id arrives, the socket drops or
 * two minutes pass. evaluate(), waitFor(), resize(), open() and screenshot() are built on call(),
 * so start() must succeed before any of them. Failures are recorded in m_strError, and the
 * destructor closes the socket and ends the browser.
 */
#include "BrowserPage.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace
{
// Runs the event loop until @p done is true or @p nMilliseconds have passed.
template <typename Done> bool spinUntil(Done done, int nMilliseconds)
{
    // The condition is checked before each wait, so a condition that is already true returns at
    // once. Between checks a nested loop runs for 20 ms so sockets, timers and the process can
    // make progress. The limit is only checked after done() returns, so a done() that itself
    // blocks can overrun it.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > nMilliseconds)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}
} // namespace

BrowserPage::BrowserPage() = default;

BrowserPage::~BrowserPage()
{
    // The connection is dropped first, so no message arrives while the browser is being stopped.
    m_socket.abort();
    // Asks the browser to close, then kills it if it is still running after 5 s; the whole
    // shutdown takes at most about 10 s.
    if (m_browser.state() != QProcess::NotRunning) {
        m_browser.terminate();
        if (!m_browser.waitForFinished(5000)) {
            m_browser.kill();
            m_browser.waitForFinished(5000);
        }
    }
}

QString BrowserPage::program()
{
    // The names are tried in this order, and the first one found on the PATH wins.
    for (const char *pszName : {"chromium", "chromium-browser"}) {
        const QString strPath = QStandardPaths::findExecutable(QLatin1String(pszName));
        if (!strPath.isEmpty())
            return strPath;
    }
    return {};
}

bool BrowserPage::start(int nWidth, int nHeight, QString *pError)
{
    const QString strProgram = program();
    // Without a valid temporary directory there is no profile to give the browser, so this case is
    // reported like a missing program.
    if (strProgram.isEmpty() || !m_profile.isValid()) {
        *pError = QStringLiteral("Chromium is not installed");
        return false;
    }
    // A port the system chooses, on the loopback only; the sandbox needs privileges a test
    // run as root does not give it.
    m_browser.setProgram(strProgram);
    m_browser.setArguments(
        {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"),
         QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
         QStringLiteral("--no-default-browser-check"), QStringLiteral("--disable-extensions"),
         // Nothing leaves the machine: no updates, no background requests,
         // no name resolved.
         QStringLiteral("--disable-background-networking"),
         QStringLiteral("--disable-component-update"), QStringLiteral("--no-pings"),
         QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"),
         QStringLiteral("--remote-debugging-address=127.0.0.1"),
         QStringLiteral("--remote-debugging-port=0"),
         QStringLiteral("--user-data-dir=") + m_profile.path(),
         QStringLiteral("--window-size=%1,%2").arg(nWidth).arg(nHeight),
         QStringLiteral("about:blank")});
    // The browser's own complaints (no system bus here, no GPU) are not the page's.
    m_browser.setStandardOutputFile(QProcess::nullDevice());
    m_browser.setStandardErrorFile(QProcess::nullDevice());
    m_browser.start();
    if (!m_browser.waitForStarted(30000)) {
        *pError = QStringLiteral("Chromium did not start: ") + m_browser.errorString();
        return false;
    }
    // The browser writes the port it listens on into its profile.
    QFile portFile(m_profile.filePath(QStringLiteral("DevToolsActivePort")));
    // An empty file is not read yet, so the port is taken only once something has been written.
    if (!spinUntil([&]() { return portFile.exists() && portFile.size() > 0; }, 60000) ||
        !portFile.open(QIODevice::ReadOnly)) {
        *pError = QStringLiteral("Chromium did not open its DevTools port");
        return false;
    }
    // Only the first line is used; it holds the port number.
    const int nPort = QString::fromLatin1(portFile.readLine()).trimmed().toInt();

    QNetworkAccessManager network;
    QString strPageSocket;
    // Each poll sends a fresh GET request and blocks until it finishes. Because a request has no
    // timeout of its own, the 30 s limit is only checked between requests. If several targets are
    // pages, the last one listed wins. The result of spinUntil is ignored; the empty string
    // decides below.
    spinUntil(
        [&]() {
            QNetworkReply *pReply = network.get(
                QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(nPort))));
            QEventLoop loop;
            QObject::connect(pReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            for (const QJsonValue &target : QJsonDocument::fromJson(pReply->readAll()).array()) {
                if (target.toObject().value(QStringLiteral("type")).toString() ==
                    QLatin1String("page"))
                    strPageSocket =
                        target.toObject().value(QStringLiteral("webSocketDebuggerUrl")).toString();
            }
            pReply->deleteLater();
            return !strPageSocket.isEmpty();
        },
        30000);
    if (strPageSocket.isEmpty()) {
        *pError = QStringLiteral("Chromium shows no page");
        return false;
    }
    // open() returns before the connection exists, so its state is polled.
    m_socket.open(QUrl(strPageSocket));
    if (!spinUntil([&]() { return m_socket.state() == QAbstractSocket::ConnectedState; }, 30000)) {
        *pError = QStringLiteral("Cannot connect to the page: ") + m_socket.errorString();
        return false;
    }
    // The result of Page.enable is not checked. start() succeeds only if the first resize leaves
    // no error, so any earlier recorded failure also fails it.
    call(QStringLiteral("Page.enable"));
    return resize(nWidth, nHeight, false);
}

QJsonObject BrowserPage::call(const QString &strMethod, const QJsonObject &params)
{
    // Ids count up from 1. Events carry no id, so toInt() gives 0 for them, which never matches. A
    // late answer to an earlier command that timed out carries a smaller id and is skipped as
    // well.
    const int nId = m_nNextId++;
    QJsonObject reply;
    bool bAnswered = false;
    QEventLoop loop;
    const auto connection = QObject::connect(
        &m_socket, &QWebSocket::textMessageReceived, &loop, [&](const QString &strMessage) {
            const QJsonObject message = QJsonDocument::fromJson(strMessage.toUtf8()).object();
            if (message.value(QStringLiteral("id")).toInt() != nId)
                return; // an event, or the answer to an earlier command
            reply = message;
            bAnswered = true;
            loop.quit();
        });
    // A dropped socket ends the wait early, leaving bAnswered false.
    QObject::connect(&m_socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    // The timer uses the loop as its context, so it is cancelled when the loop is destroyed and
    // cannot fire after return.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    m_socket.sendTextMessage(
        QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("id"), nId},
                                                    {QStringLiteral("method"), strMethod},
                                                    {QStringLiteral("params"), params}})
                              .toJson(QJsonDocument::Compact)));
    loop.exec();
    // The handler captures locals by reference, so it must not outlive this call.
    QObject::disconnect(connection);
    if (!bAnswered) {
        // m_strError is only ever set, never cleared. A later success therefore still leaves the
        // earlier message in place.
        m_strError = QStringLiteral("No answer to ") + strMethod;
        return {};
    }
    if (reply.contains(QStringLiteral("error"))) {
        // The message has the form "Method: {compact error JSON}".
        m_strError =
            strMethod + QStringLiteral(": ") +
            QString::fromUtf8(QJsonDocument(reply.value(QStringLiteral("error")).toObject())
                                  .toJson(QJsonDocument::Compact));
        return {};
    }
    return reply.value(QStringLiteral("result")).toObject();
}

bool BrowserPage::open(const QString &strUrl)
{
    // From a blank page, so that a change of the address's fragment alone still loads anew.
    call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), QStringLiteral("about:blank")}});
    call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), strUrl}});
    // The waitFor result alone decides success; the results of both navigations are not checked.
    // Requiring a non-blank address keeps the blank page, which is also complete, from passing.
    return waitFor(QStringLiteral("location.href !== 'about:blank' && "
                                  "document.readyState === 'complete'"));
}

QJsonValue BrowserPage::evaluate(const QString &strScript)
{
    // returnByValue makes the value come back as JSON instead of a handle to a remote object;
    // awaitPromise waits until a returned promise settles. If call fails, result is empty, so the
    // returned value is undefined.
    const QJsonObject result =
        call(QStringLiteral("Runtime.evaluate"), {{QStringLiteral("expression"), strScript},
                                                  {QStringLiteral("returnByValue"), true},
                                                  {QStringLiteral("awaitPromise"), true}});
    if (result.contains(QStringLiteral("exceptionDetails"))) {
        m_strError = QString::fromUtf8(
            QJsonDocument(result.value(QStringLiteral("exceptionDetails")).toObject())
                .toJson(QJsonDocument::Compact));
        return {};
    }
    return result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
}

bool BrowserPage::waitFor(const QString &strScript, int nMilliseconds)
{
    // The script is wrapped so that any truthy value counts. For example, "x" becomes "!!(x)". A
    // failed evaluation is undefined, and toBool() turns that into false, so polling simply
    // continues until the limit.
    return spinUntil([&]() { return evaluate(QStringLiteral("!!(%1)").arg(strScript)).toBool(); },
                     nMilliseconds);
}

bool BrowserPage::resize(int nWidth, int nHeight, bool bMobile)
{
    // A scale factor of 1 makes one CSS pixel one pixel of the screenshot.
    call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
         {{QStringLiteral("width"), nWidth},
          {QStringLiteral("height"), nHeight},
          {QStringLiteral("deviceScaleFactor"), 1},
          {QStringLiteral("mobile"), bMobile}});
    return m_strError.isEmpty();
}

QByteArray BrowserPage::screenshot()
{
    const QJsonObject result =
        call(QStringLiteral("Page.captureScreenshot"), {{QStringLiteral("format"), "png"}});
    // The image arrives as Base64 text in "data". A failed call yields an empty array.
    return QByteArray::fromBase64(result.value(QStringLiteral("data")).toString().toLatin1());
}
