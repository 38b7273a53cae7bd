/*
 * Walks the user through a sign-in that the prompter drives. Each prompter signal (password,
 * device, code) shows one group box, and each answer the user gives goes back through
 * m_pPrompter->answer() after every box is hidden again. showStep is the single switch between
 * states: either one box is visible, or none is and the waiting label shows. It also re-runs
 * updateButtons so the enabled buttons fit the visible fields. Every answering slot checks that
 * its box is still shown, so a stray Enter or click answers only the question actually asked, and
 * only once.
 */
#include "SignInPage.h"

#include "DesktopPrompter.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

SignInPage::SignInPage(DesktopPrompter *pPrompter, QWidget *pParent)
    : QWidget(pParent), m_pPrompter(pPrompter)
{
    setObjectName(QStringLiteral("signInPage"));
    auto *pTitle = new QLabel(tr("<h2>Sign in</h2>"), this);
    m_pAccountLabel = new QLabel(this);
    m_pAccountLabel->setWordWrap(true);

    m_pPasswordBox = new QGroupBox(tr("Password"), this);
    m_pPasswordEdit = new QLineEdit(m_pPasswordBox);
    m_pPasswordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_pPasswordEdit->setAccessibleName(tr("Password"));
    m_pPasswordEdit->setEchoMode(QLineEdit::Password);
    m_pSignInButton =
        new QPushButton(QIcon::fromTheme(QStringLiteral("dialog-password"),
                                         style()->standardIcon(QStyle::SP_DialogApplyButton)),
                        tr("&Sign in"), m_pPasswordBox);
    m_pSignInButton->setObjectName(QStringLiteral("signInButton"));
    m_pSignInButton->setAccessibleName(tr("Sign in"));
    m_pSignInButton->setAutoDefault(true);
    auto *pPasswordRow = new QHBoxLayout(m_pPasswordBox);
    pPasswordRow->addWidget(m_pPasswordEdit, 1);
    pPasswordRow->addWidget(m_pSignInButton);

    m_pDeviceBox = new QGroupBox(tr("Where should the verification code go?"), this);
    m_pDeviceList = new QListWidget(m_pDeviceBox);
    m_pDeviceList->setObjectName(QStringLiteral("deviceList"));
    m_pDeviceList->setAccessibleName(tr("Trusted devices"));
    m_pSendCodeButton =
        new QPushButton(QIcon::fromTheme(QStringLiteral("mail-send"),
                                         style()->standardIcon(QStyle::SP_ArrowForward)),
                        tr("Send &code"), m_pDeviceBox);
    m_pSendCodeButton->setObjectName(QStringLiteral("sendCodeButton"));
    m_pSendCodeButton->setAccessibleName(tr("Send the code to the chosen device"));
    m_pSendCodeButton->setAutoDefault(true);
    auto *pDeviceLayout = new QVBoxLayout(m_pDeviceBox);
    pDeviceLayout->addWidget(m_pDeviceList);
    pDeviceLayout->addWidget(m_pSendCodeButton, 0, Qt::AlignRight);

    m_pCodeBox = new QGroupBox(tr("Verification code"), this);
    m_pCodeEdit = new QLineEdit(m_pCodeBox);
    m_pCodeEdit->setObjectName(QStringLiteral("codeEdit"));
    m_pCodeEdit->setAccessibleName(tr("Verification code"));
    m_pCodeEdit->setPlaceholderText(QStringLiteral("123 456"));
    // Digits, and the spaces and dashes a code is often written with.
    m_pCodeEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9 \\-]{0,16}")), m_pCodeEdit));
    m_pSendAgainButton =
        new QPushButton(QIcon::fromTheme(QStringLiteral("view-refresh"),
                                         style()->standardIcon(QStyle::SP_BrowserReload)),
                        tr("Send the code &again"), m_pCodeBox);
    m_pSendAgainButton->setObjectName(QStringLiteral("sendAgainButton"));
    m_pSendAgainButton->setAccessibleName(tr("Send the code again"));
    m_pVerifyButton =
        new QPushButton(QIcon::fromTheme(QStringLiteral("dialog-ok"),
                                         style()->standardIcon(QStyle::SP_DialogOkButton)),
                        tr("&Verify"), m_pCodeBox);
    m_pVerifyButton->setObjectName(QStringLiteral("verifyButton"));
    m_pVerifyButton->setAccessibleName(tr("Verify the code"));
    m_pVerifyButton->setAutoDefault(true);
    auto *pCodeRow = new QHBoxLayout(m_pCodeBox);
    pCodeRow->addWidget(m_pCodeEdit, 1);
    pCodeRow->addWidget(m_pSendAgainButton);
    pCodeRow->addWidget(m_pVerifyButton);

    m_pMessageLabel = new QLabel(this);
    m_pMessageLabel->setObjectName(QStringLiteral("signInMessageLabel"));
    m_pMessageLabel->setAccessibleName(tr("Sign-in message"));
    m_pMessageLabel->setWordWrap(true);
    m_pMessageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pWaitLabel = new QLabel(tr("Waiting for the account…"), this);

    m_pCancelButton =
        new QPushButton(QIcon::fromTheme(QStringLiteral("dialog-cancel"),
                                         style()->standardIcon(QStyle::SP_DialogCancelButton)),
                        tr("Cance&l"), this);
    m_pCancelButton->setObjectName(QStringLiteral("cancelSignInButton"));
    m_pCancelButton->setAccessibleName(tr("Cancel the sign-in"));

    auto *pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pTitle);
    pLayout->addWidget(m_pAccountLabel);
    pLayout->addWidget(m_pPasswordBox);
    pLayout->addWidget(m_pDeviceBox);
    pLayout->addWidget(m_pCodeBox);
    pLayout->addWidget(m_pMessageLabel);
    pLayout->addWidget(m_pWaitLabel);
    pLayout->addStretch();
    auto *pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pCancelButton);
    pLayout->addLayout(pButtons);

    // The prompter's three questions are the only way a box becomes visible; the page never shows
    // a step by itself.
    connect(m_pPrompter, &DesktopPrompter::passwordAsked, this, &SignInPage::onPasswordAsked);
    connect(m_pPrompter, &DesktopPrompter::deviceAsked, this, &SignInPage::onDeviceAsked);
    connect(m_pPrompter, &DesktopPrompter::codeAsked, this, &SignInPage::onCodeAsked);
    // Enter in a field and the button lead to the same slot. That slot repeats the enabling check,
    // since returnPressed fires even while the button is disabled.
    connect(m_pSignInButton, &QPushButton::clicked, this, &SignInPage::signIn);
    connect(m_pPasswordEdit, &QLineEdit::returnPressed, this, &SignInPage::signIn);
    connect(m_pSendCodeButton, &QPushButton::clicked, this, &SignInPage::sendCode);
    // Activating a device row, by double click or Enter, sends the code just as the button does.
    connect(m_pDeviceList, &QListWidget::itemActivated, this, &SignInPage::sendCode);
    connect(m_pVerifyButton, &QPushButton::clicked, this, &SignInPage::verify);
    connect(m_pCodeEdit, &QLineEdit::returnPressed, this, &SignInPage::verify);
    connect(m_pSendAgainButton, &QPushButton::clicked, this, &SignInPage::sendAgain);
    connect(m_pCancelButton, &QPushButton::clicked, this, &SignInPage::cancelRequested);
    // Typing or moving the selection re-evaluates the buttons at once, so none stays enabled for
    // an empty field.
    connect(m_pPasswordEdit, &QLineEdit::textChanged, this, &SignInPage::updateButtons);
    connect(m_pCodeEdit, &QLineEdit::textChanged, this, &SignInPage::updateButtons);
    connect(m_pDeviceList, &QListWidget::currentRowChanged, this, &SignInPage::updateButtons);
    // Starts with no account shown and no box visible, only the waiting label.
    reset(QString());
}

// Keeps each character that QChar::isDigit accepts and drops the rest, so "123 456" and "123-456"
// both give "123456". Text made only of spaces or dashes gives an empty string.
QString SignInPage::codeDigits(const QString &strTyped)
{
    QString strDigits;
    for (const QChar c : strTyped) {
        if (c.isDigit())
            strDigits += c;
    }
    return strDigits;
}

void SignInPage::reset(const QString &strAppleId)
{
    // An empty Apple ID leaves the label blank instead of showing the prefix alone.
    m_pAccountLabel->setText(strAppleId.isEmpty() ? QString() : tr("Apple ID: %1").arg(strAppleId));
    m_pPasswordEdit->clear();
    m_pCodeEdit->clear();
    m_pDeviceList->clear();
    m_pMessageLabel->clear();
    m_pCancelButton->setEnabled(true);
    // showStep also puts back the Cancel caption and accessible name that showEnded turned into
    // Back.
    showStep(nullptr);
}

void SignInPage::showMessage(const QString &strText, bool bProblem)
{
    m_pMessageLabel->setText(strText);
    // An empty style sheet drops the red of an earlier problem, so a plain message after a problem
    // shows in the default colour.
    m_pMessageLabel->setStyleSheet(bProblem ? QStringLiteral("color: #b00020") : QString());
}

void SignInPage::showEnded()
{
    // showStep must run first because it resets the button to Cancel; setting the Back caption
    // before it would be overwritten. The waiting label that showStep just showed is then hidden,
    // since nothing more is awaited.
    showStep(nullptr);
    m_pWaitLabel->hide();
    m_pCancelButton->setText(tr("&Back"));
    m_pCancelButton->setAccessibleName(tr("Back to the choice of the account"));
}

void SignInPage::showStep(QGroupBox *pStep)
{
    // Exactly one box is visible when pStep is one of the three, and none when it is null.
    for (QGroupBox *pBox : {m_pPasswordBox, m_pDeviceBox, m_pCodeBox})
        pBox->setVisible(pBox == pStep);
    // Between the questions the account is being asked.
    m_pWaitLabel->setVisible(!pStep);
    m_pCancelButton->setText(tr("Cance&l"));
    m_pCancelButton->setAccessibleName(tr("Cancel the sign-in"));
    updateButtons();
}

void SignInPage::updateButtons()
{
    // Sign in needs any non-empty password, spaces included. Send code needs a selected row.
    // Verify needs at least one digit after codeDigits.
    m_pSignInButton->setEnabled(!m_pPasswordEdit->text().isEmpty());
    m_pSendCodeButton->setEnabled(m_pDeviceList->currentRow() >= 0);
    m_pVerifyButton->setEnabled(!codeDigits(m_pCodeEdit->text()).isEmpty());
}

void SignInPage::onPasswordAsked(const QString &, int)
{
    // A password typed for an earlier attempt never stays in the field.
    m_pPasswordEdit->clear();
    showStep(m_pPasswordBox);
    m_pSignInButton->setDefault(true);
    m_pPasswordEdit->setFocus();
}

void SignInPage::onDeviceAsked(const QList<SignInPrompter::Device> &listDevices, int)
{
    // Items are added in the order of listDevices, so row n is the device at index n.
    m_pDeviceList->clear();
    for (const SignInPrompter::Device &device : listDevices)
        m_pDeviceList->addItem(SignInPrompter::describe(device));
    // Preselects the first device. With an empty list no row becomes current, and Send code stays
    // disabled.
    m_pDeviceList->setCurrentRow(0);
    showStep(m_pDeviceBox);
    m_pSendCodeButton->setDefault(true);
    m_pDeviceList->setFocus();
}

void SignInPage::onCodeAsked(int)
{
    m_pCodeEdit->clear();
    showStep(m_pCodeBox);
    m_pVerifyButton->setDefault(true);
    m_pCodeEdit->setFocus();
}

void SignInPage::signIn()
{
    // Guards both entry points: the Enter key in an empty field, and a press after the box was
    // hidden.
    if (!m_pSignInButton->isEnabled() || m_pPasswordBox->isHidden())
        return;
    // The password goes to the run and nowhere else: the field is emptied at once.
    const SignInPrompter::Answer answer = SignInPrompter::Answer::given(m_pPasswordEdit->text());
    m_pPasswordEdit->clear();
    m_pMessageLabel->clear();
    // Hiding the box before answering means a second Enter finds it hidden and returns without
    // answering again.
    showStep(nullptr);
    m_pPrompter->answer(answer);
}

void SignInPage::sendCode()
{
    const int nRow = m_pDeviceList->currentRow();
    if (nRow < 0 || m_pDeviceBox->isHidden())
        return;
    showStep(nullptr);
    // The answer carries the row counted from one: the first device, row 0, is sent as 1.
    m_pPrompter->answer(SignInPrompter::Answer::chosen(nRow + 1, true));
}

void SignInPage::verify()
{
    // Only the digits are answered, so "123 456" goes as "123456". Text without digits returns
    // without an answer.
    const QString strCode = codeDigits(m_pCodeEdit->text());
    if (strCode.isEmpty() || m_pCodeBox->isHidden())
        return;
    m_pCodeEdit->clear();
    m_pMessageLabel->clear();
    showStep(nullptr);
    m_pPrompter->answer(SignInPrompter::Answer::given(strCode));
}

void SignInPage::sendAgain()
{
    // Acts only while the code is being asked. The partly typed code is cleared, and the page
    // waits for the prompter's next question.
    if (m_pCodeBox->isHidden())
        return;
    m_pCodeEdit->clear();
    showStep(nullptr);
    m_pPrompter->answer(SignInPrompter::Answer::sendAgain());
}
