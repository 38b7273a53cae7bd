#pragma once

#include "AccountData.h"
#include "AccountSettings.h"
#include "cloud_export.h"

#include <QSet>
#include <QString>

#include <memory>

class SourceContext;

/** A sign-in answer given by the source itself (a server, or a scripted account). */
struct SignInAnswer {
    int nResult = 0;           // 0 accepted; below 100 a transfer error; 100 or more refused
    bool bRequires2sa = false; // with nResult 0: a verification code is needed
    int nFailedCode = 0;       // with a refusal
    QString strFailedInfo;     // with a refusal
    QList<QByteArray> listTrustedDevices;
};

/**
 * Where an account's data comes from: a folder export, an in-memory account, later a
 * server. CloudData signs in with the source's settings and asks it to fetch and to make
 * the content available locally.
 *
 * Calls come from one thread at a time (sign-in from the host's thread, fetch and
 * download from the loading thread).
 */
class CLOUD_EXPORT AccountSource
{
public:
    virtual ~AccountSource();

    /**
     * Reads the sign-in settings. Returns 0, or a negative transfer error when the account
     * cannot be reached or read (a message in @p pError).
     */
    virtual int loadSettings(AccountSettings *pSettings, QString *pError) = 0;

    /**
     * Lets the source answer a sign-in itself. The default returns false: CloudData then
     * checks the password and the second step against loadSettings().
     */
    virtual bool answerSignIn(const QString &strAppleId, const QString &strPassword,
                              SignInAnswer *pAnswer);

    /**
     * The second step of a sign-in that answerSignIn() answered: the device chosen to get
     * the code, then the code. Called only when the source answered the sign-in. Return 0
     * when accepted (for the code: the account is then signed in), a negative code
     * otherwise. The defaults refuse: a source that asks for a second step implements both.
     */
    virtual int answerUsedDevice(const QByteArray &device);
    virtual int answerCode(const QString &strCode);

    /** Fetches the given data types (CloudData::DataType) into @p data, reporting progress
     *  and failures through @p context. Returns early once the context is stopped. */
    virtual void fetch(const QSet<int> &setTypes, AccountData &data, SourceContext &context) = 0;

    /** Makes every attachment file and photo of @p data available on local disk and fills
     *  their local paths, reporting bytes through @p context. */
    virtual void download(AccountData &data, SourceContext &context) = 0;

    /**
     * The source named by a parameter text: "memory:<name>" for an in-memory account, a
     * folder path or "file:" URL for an account folder. Null with a message in @p pError
     * when the text names no source.
     */
    static std::unique_ptr<AccountSource> create(const QString &strParam, QString *pError);
};
