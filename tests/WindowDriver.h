#pragma once

#include "MainWindow.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QStackedWidget>
#include <QtTest>

/**
 * The window host driven as a user drives it: its controls found by their object names,
 * clicked and typed into with real mouse and key events.
 */
namespace WindowDriver
{
// What a page may take to come up on a loaded machine.
constexpr int kWaitMs = 180000;

template <typename T> T *control(const MainWindow &window, const char *pszName)
{
    T *pControl = window.findChild<T *>(QLatin1String(pszName));
    if (!pControl)
        qWarning("no control %s", pszName);
    return pControl;
}

inline QString currentPage(const MainWindow &window)
{
    return window.findChild<QStackedWidget *>()->currentWidget()->objectName();
}

inline void click(const MainWindow &window, const char *pszButton)
{
    QAbstractButton *pButton = control<QAbstractButton>(window, pszButton);
    QVERIFY2(pButton, pszButton);
    QVERIFY2(pButton->isEnabled(), pszButton);
    // A check box or radio button takes clicks on its mark and text only, which a wide one
    // does not have in its middle.
    const bool bMarked = pButton->inherits("QCheckBox") || pButton->inherits("QRadioButton");
    QTest::mouseClick(pButton, Qt::LeftButton, Qt::NoModifier,
                      bMarked ? QPoint(6, pButton->height() / 2) : QPoint());
}

inline void type(const MainWindow &window, const char *pszEdit, const QString &strText)
{
    QLineEdit *pEdit = control<QLineEdit>(window, pszEdit);
    QVERIFY2(pEdit, pszEdit);
    pEdit->clear();
    QTest::keyClicks(pEdit, strText);
}

inline void waitForPassword(const MainWindow &window)
{
    QTRY_VERIFY_WITH_TIMEOUT(control<QWidget>(window, "passwordEdit")->isVisible(), kWaitMs);
    QCOMPARE(currentPage(window), QStringLiteral("signInPage"));
}

inline void giveCode(const MainWindow &window, const QString &strCode)
{
    QTRY_VERIFY_WITH_TIMEOUT(control<QWidget>(window, "codeEdit")->isVisible(), kWaitMs);
    type(window, "codeEdit", strCode);
    click(window, "verifyButton");
}
} // namespace WindowDriver
