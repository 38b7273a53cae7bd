#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

/** Where the account is: iCloud itself, Apple's data export, or a CardDAV/CalDAV server. */
class SourcePage : public QWidget
{
    Q_OBJECT

public:
    explicit SourcePage(QWidget *pParent = nullptr);

    QString appleId() const;
    void setAppleId(const QString &strAppleId);
    /** The folder the export pickers open first. */
    void setLastExportFolder(const QString &strFolder) { m_strLastFolder = strFolder; }
    QString lastExportFolder() const { return m_strLastFolder; }
    /** Shows why the last account could not be used (empty: nothing). */
    void showProblem(const QString &strText);

signals:
    /** The user goes on with this account text and Apple ID (checked already). */
    void accepted(const QString &strAccount, const QString &strAppleId);

private:
    QString accountText() const;
    void updateControls();
    void pickFolder();
    void pickZip();
    void goOn();

    QRadioButton *m_pIcloudChoice;
    QRadioButton *m_pExportChoice;
    QRadioButton *m_pDavChoice;
    QLineEdit *m_pAppleIdEdit;
    QCheckBox *m_pChinaCheck;
    QLineEdit *m_pExportPathEdit;
    QPushButton *m_pPickFolderButton;
    QPushButton *m_pPickZipButton;
    QLineEdit *m_pDavAddressEdit;
    QLabel *m_pProblemLabel;
    QPushButton *m_pNextButton;
    QString m_strLastFolder;
};
