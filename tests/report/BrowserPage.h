#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QWebSocket>

/**
 * A page in headless Chromium, driven through the DevTools protocol on the loopback: open a
 * file, run script in the page, wait for a condition, take screenshots. Chromium gets a fresh
 * profile of its own and is closed with the object.
 */
class BrowserPage
{
public:
    BrowserPage();
    ~BrowserPage();

    /** The browser's program; empty when it is not installed. */
    static QString program();

    /** Starts the browser with a page of @p nWidth x @p nHeight; false with a message in
     *  @p pError when it does not come up. */
    bool start(int nWidth, int nHeight, QString *pError);
    /** Opens @p strUrl and waits until it has loaded. */
    bool open(const QString &strUrl);

    /** A DevTools command's result; an empty object (and error() set) when it failed. */
    QJsonObject call(const QString &strMethod, const QJsonObject &params = {});
    /** Runs @p strScript in the page (promises are awaited) and returns its value. */
    QJsonValue evaluate(const QString &strScript);
    /** Waits until @p strScript is true in the page; false after @p nMilliseconds. */
    bool waitFor(const QString &strScript, int nMilliseconds = 30000);
    /** Makes the page as wide and high as given, as a phone (@p bMobile) or a desktop. */
    bool resize(int nWidth, int nHeight, bool bMobile);
    /** The whole page as a PNG. */
    QByteArray screenshot();
    /** The browser's own process id. */
    qint64 browserPid() const { return m_browser.processId(); }

    QString error() const { return m_strError; }

private:
    QTemporaryDir m_profile;
    QProcess m_browser;
    QWebSocket m_socket;
    int m_nNextId = 1;
    QString m_strError;
};
