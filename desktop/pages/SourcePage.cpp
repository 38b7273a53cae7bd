/*
 * Lets the user pick one of three sources: iCloud, an export folder or its zip files, or a
 * CardDAV/CalDAV server. It hands on an account text together with the Apple ID. A QButtonGroup
 * keeps the three radio buttons exclusive. updateControls runs on every toggle and text change,
 * enabling only the chosen source's inputs and enabling Next only when that source is filled in.
 * goOn, reached by Next or by Enter in a field while Next is enabled, builds the account text,
 * shows AccountChecks::problemOf's verdict, and emits accepted only when there is no problem. Both
 * file pickers start in the shared m_strLastFolder.
 */
#include "SourcePage.h"

#include "AccountChecks.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

SourcePage::SourcePage(QWidget *pParent) : QWidget(pParent)
{
    setObjectName(QStringLiteral("sourcePage"));
    auto *pTitle = new QLabel(tr("<h2>Where is the data to recover?</h2>"), this);

    m_pIcloudChoice = new QRadioButton(tr("&iCloud account"), this);
    m_pIcloudChoice->setObjectName(QStringLiteral("icloudChoice"));
    m_pIcloudChoice->setAccessibleName(tr("iCloud account"));
    m_pChinaCheck = new QCheckBox(tr("Mainland &China"), this);
    m_pChinaCheck->setObjectName(QStringLiteral("chinaCheck"));
    m_pChinaCheck->setAccessibleName(tr("Account in mainland China"));

    m_pExportChoice = new QRadioButton(tr("Apple's data &export"), this);
    m_pExportChoice->setObjectName(QStringLiteral("exportChoice"));
    m_pExportChoice->setAccessibleName(tr("Apple's data export"));
    m_pExportPathEdit = new QLineEdit(this);
    m_pExportPathEdit->setObjectName(QStringLiteral("exportPathEdit"));
    m_pExportPathEdit->setAccessibleName(tr("Folder or zip file of the data export"));
    m_pExportPathEdit->setPlaceholderText(tr("A folder, or the folder of its zip files"));
    m_pPickFolderButton =
        new QPushButton(QIcon::fromTheme(QStringLiteral("folder-open"),
                                         style()->standardIcon(QStyle::SP_DirOpenIcon)),
                        tr("&Folder…"), this);
    m_pPickFolderButton->setObjectName(QStringLiteral("pickFolderButton"));
    m_pPickFolderButton->setAccessibleName(tr("Choose the export folder"));
    m_pPickZipButton = new QPushButton(QIcon::fromTheme(QStringLiteral("package-x-generic"),
                                                        style()->standardIcon(QStyle::SP_FileIcon)),
                                       tr("&Zip files…"), this);
    m_pPickZipButton->setObjectName(QStringLiteral("pickZipButton"));
    m_pPickZipButton->setAccessibleName(tr("Choose the export's zip files"));

    m_pDavChoice = new QRadioButton(tr("CardDAV/CalDAV &server"), this);
    m_pDavChoice->setObjectName(QStringLiteral("davChoice"));
    m_pDavChoice->setAccessibleName(tr("CardDAV/CalDAV server"));
    m_pDavAddressEdit = new QLineEdit(this);
    m_pDavAddressEdit->setObjectName(QStringLiteral("davAddressEdit"));
    m_pDavAddressEdit->setAccessibleName(tr("Server address"));
    m_pDavAddressEdit->setPlaceholderText(QStringLiteral("https://"));

    m_pAppleIdEdit = new QLineEdit(this);
    m_pAppleIdEdit->setObjectName(QStringLiteral("appleIdEdit"));
    m_pAppleIdEdit->setAccessibleName(tr("Apple ID or user name"));
    auto *pAppleIdLabel = new QLabel(tr("&Apple ID (user name):"), this);
    pAppleIdLabel->setBuddy(m_pAppleIdEdit);

    m_pProblemLabel = new QLabel(this);
    m_pProblemLabel->setObjectName(QStringLiteral("sourceProblemLabel"));
    m_pProblemLabel->setAccessibleName(tr("Problem with the account"));
    m_pProblemLabel->setWordWrap(true);
    m_pProblemLabel->setStyleSheet(QStringLiteral("color: #b00020"));
    m_pProblemLabel->hide();

    m_pNextButton = new QPushButton(
        QIcon::fromTheme(QStringLiteral("go-next"), style()->standardIcon(QStyle::SP_ArrowForward)),
        tr("&Next"), this);
    m_pNextButton->setObjectName(QStringLiteral("nextButton"));
    m_pNextButton->setAccessibleName(tr("Next"));
    m_pNextButton->setDefault(true);
    m_pNextButton->setAutoDefault(true);

    // The group makes the three choices exclusive: checking one unchecks the other, and both fire
    // toggled.
    auto *pGroup = new QButtonGroup(this);
    pGroup->addButton(m_pIcloudChoice);
    pGroup->addButton(m_pExportChoice);
    pGroup->addButton(m_pDavChoice);
    m_pExportChoice->setChecked(true);

    auto *pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pTitle);
    auto *pIdRow = new QFormLayout;
    pIdRow->addRow(pAppleIdLabel, m_pAppleIdEdit);
    pLayout->addLayout(pIdRow);
    pLayout->addWidget(m_pIcloudChoice);
    auto *pChinaRow = new QHBoxLayout;
    pChinaRow->addSpacing(24);
    pChinaRow->addWidget(m_pChinaCheck);
    pChinaRow->addStretch();
    pLayout->addLayout(pChinaRow);
    pLayout->addWidget(m_pExportChoice);
    auto *pExportRow = new QHBoxLayout;
    pExportRow->addSpacing(24);
    pExportRow->addWidget(m_pExportPathEdit, 1);
    pExportRow->addWidget(m_pPickFolderButton);
    pExportRow->addWidget(m_pPickZipButton);
    pLayout->addLayout(pExportRow);
    pLayout->addWidget(m_pDavChoice);
    auto *pDavRow = new QHBoxLayout;
    pDavRow->addSpacing(24);
    pDavRow->addWidget(m_pDavAddressEdit, 1);
    pLayout->addLayout(pDavRow);
    pLayout->addWidget(m_pProblemLabel);
    pLayout->addStretch();
    auto *pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pNextButton);
    pLayout->addLayout(pButtons);

    // The Apple ID field is created after the iCloud choice but laid out above all choices.
    // Without these calls Tab would follow creation order rather than the layout.
    setTabOrder(m_pAppleIdEdit, m_pIcloudChoice);
    setTabOrder(m_pIcloudChoice, m_pChinaCheck);
    setTabOrder(m_pChinaCheck, m_pExportChoice);
    setTabOrder(m_pExportChoice, m_pExportPathEdit);
    setTabOrder(m_pExportPathEdit, m_pPickFolderButton);
    setTabOrder(m_pPickFolderButton, m_pPickZipButton);
    setTabOrder(m_pPickZipButton, m_pDavChoice);
    setTabOrder(m_pDavChoice, m_pDavAddressEdit);
    setTabOrder(m_pDavAddressEdit, m_pNextButton);

    for (QRadioButton *pChoice : {m_pIcloudChoice, m_pExportChoice, m_pDavChoice})
        connect(pChoice, &QRadioButton::toggled, this, &SourcePage::updateControls);
    for (QLineEdit *pEdit : {m_pAppleIdEdit, m_pExportPathEdit, m_pDavAddressEdit}) {
        connect(pEdit, &QLineEdit::textChanged, this, &SourcePage::updateControls);
        // Enter in any field behaves like Next, but only when Next is enabled, so the completeness
        // rules of updateControls are never bypassed.
        connect(pEdit, &QLineEdit::returnPressed, this, [this] {
            if (m_pNextButton->isEnabled())
                goOn();
        });
    }
    connect(m_pPickFolderButton, &QPushButton::clicked, this, &SourcePage::pickFolder);
    connect(m_pPickZipButton, &QPushButton::clicked, this, &SourcePage::pickZip);
    connect(m_pNextButton, &QPushButton::clicked, this, &SourcePage::goOn);
    // Sets the initial enabling, since the export was checked before the toggled signals were
    // connected.
    updateControls();
}

QString SourcePage::appleId() const
{
    // Surrounding spaces are dropped, so an ID of only spaces counts as empty.
    return m_pAppleIdEdit->text().trimmed();
}

void SourcePage::setAppleId(const QString &strAppleId)
{
    m_pAppleIdEdit->setText(strAppleId);
}

void SourcePage::showProblem(const QString &strText)
{
    m_pProblemLabel->setText(strText);
    // An empty text hides the label, which is how goOn clears an earlier problem.
    m_pProblemLabel->setVisible(!strText.isEmpty());
}

QString SourcePage::accountText() const
{
    // The iCloud choice yields a fixed text: "icloud:cn" when Mainland China is ticked, else
    // "icloud:". The Apple ID travels separately.
    if (m_pIcloudChoice->isChecked())
        return m_pChinaCheck->isChecked() ? QStringLiteral("icloud:cn") : QStringLiteral("icloud:");
    if (m_pExportChoice->isChecked())
        return m_pExportPathEdit->text().trimmed();
    // Reached only for the server choice, the one left when neither of the other two is checked.
    return m_pDavAddressEdit->text().trimmed();
}

void SourcePage::updateControls()
{
    // Inputs of unchosen sources are disabled but keep their text, so switching back finds what
    // was typed.
    m_pChinaCheck->setEnabled(m_pIcloudChoice->isChecked());
    m_pExportPathEdit->setEnabled(m_pExportChoice->isChecked());
    m_pPickFolderButton->setEnabled(m_pExportChoice->isChecked());
    m_pPickZipButton->setEnabled(m_pExportChoice->isChecked());
    m_pDavAddressEdit->setEnabled(m_pDavChoice->isChecked());

    bool bComplete = false;
    if (m_pIcloudChoice->isChecked()) {
        bComplete = !appleId().isEmpty();
    } else if (m_pExportChoice->isChecked()) {
        // The export's own account file names its Apple ID when it has one.
        bComplete = !m_pExportPathEdit->text().trimmed().isEmpty();
    } else {
        const QUrl url(m_pDavAddressEdit->text().trimmed());
        bComplete = url.isValid() && url.scheme() == QLatin1String("https") &&
                    !url.host().isEmpty() && !appleId().isEmpty();
    }
    m_pNextButton->setEnabled(bComplete);
}

void SourcePage::pickFolder()
{
    const QString strFolder = QFileDialog::getExistingDirectory(
        this, tr("The folder of Apple's data export"), m_strLastFolder);
    // An empty result means the dialog was cancelled; the field and the last folder stay as they
    // were.
    if (strFolder.isEmpty())
        return;
    m_strLastFolder = strFolder;
    // Shown with the platform's separators; goOn turns them back to forward slashes before the
    // check.
    m_pExportPathEdit->setText(QDir::toNativeSeparators(strFolder));
}

void SourcePage::pickZip()
{
    // An export comes as several zip files side by side: their folder is the account.
    const QStringList listZips = QFileDialog::getOpenFileNames(
        this, tr("The zip files of Apple's data export"), m_strLastFolder, tr("Zip files (*.zip)"));
    if (listZips.isEmpty())
        return;
    // The folder is taken from the first chosen file and becomes the pickers' next starting
    // folder.
    const QString strFolder = QFileInfo(listZips.first()).absolutePath();
    m_strLastFolder = strFolder;
    // A single zip is passed as that file's own path. Two or more are passed as the folder they
    // were taken from.
    m_pExportPathEdit->setText(
        QDir::toNativeSeparators(listZips.size() == 1 ? listZips.first() : strFolder));
}

void SourcePage::goOn()
{
    // Only the export text is a file path, so only it has native separators converted; on Windows
    // backslashes become forward slashes. The fixed iCloud texts and the server URL go as they
    // are.
    const QString strAccount =
        m_pExportChoice->isChecked() ? QDir::fromNativeSeparators(accountText()) : accountText();
    const QString strProblem = AccountChecks::problemOf(strAccount);
    // Called even when there is no problem, so an earlier message disappears once a usable account
    // is given.
    showProblem(strProblem);
    if (!strProblem.isEmpty())
        return;
    // Emits the converted account text and the trimmed Apple ID, which may be empty for an export.
    emit accepted(strAccount, appleId());
}
