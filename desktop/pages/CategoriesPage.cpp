/*
 * Builds the page where the user picks what to recover: one checkbox and one count label for each
 * entry of Categories::all(), both kept in maps keyed by category id. showCounts() fills the
 * labels from the account's counts and disables what the source does not serve. chosen() collects
 * the checkboxes that are both checked and enabled, and updateButtons() keeps Recover disabled
 * while that set is empty. The two buttons only emit signals: Recover carries chosen(), Stop
 * carries nothing.
 */
#include "CategoriesPage.h"

#include "Categories.h"
#include "CategoryIds.h"
#include "RecoverySummary.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CategoriesPage::CategoriesPage(QWidget *pParent) : QWidget(pParent)
{
    setObjectName(QStringLiteral("categoriesPage"));
    auto *pTitle = new QLabel(tr("<h2>What should be recovered?</h2>"), this);
    auto *pGrid = new QGridLayout;
    int nRow = 0;
    QWidget *pPrevious = nullptr;
    // Rows follow the order of Categories::all(), and the tab order is chained in that same order,
    // each checkbox after the one before.
    for (const Categories::Entry &entry : Categories::all()) {
        auto *pCheck = new QCheckBox(titleOf(entry.nId), this);
        // Each object name is made of the entry's pszName, so each checkbox and its count label
        // can be found by name.
        pCheck->setObjectName(QStringLiteral("category_") + QLatin1String(entry.pszName));
        pCheck->setAccessibleName(titleOf(entry.nId));
        // Every category starts checked; showCounts() later unchecks the ones the source does not
        // serve.
        pCheck->setChecked(true);
        auto *pCount = new QLabel(this);
        pCount->setObjectName(QStringLiteral("count_") + QLatin1String(entry.pszName));
        pCount->setAccessibleName(tr("%1: in the account").arg(titleOf(entry.nId)));
        pGrid->addWidget(pCheck, nRow, 0);
        pGrid->addWidget(pCount, nRow, 1);
        ++nRow;
        m_mapChecks.insert(entry.nId, pCheck);
        m_mapCounts.insert(entry.nId, pCount);
        // Each toggle decides again whether Recover may be pressed.
        connect(pCheck, &QCheckBox::toggled, this, &CategoriesPage::updateButtons);
        if (pPrevious)
            setTabOrder(pPrevious, pCheck);
        pPrevious = pCheck;
    }
    pGrid->setColumnStretch(1, 1);

    m_pRecoverButton =
        new QPushButton(QIcon::fromTheme(QStringLiteral("document-save"),
                                         style()->standardIcon(QStyle::SP_DialogApplyButton)),
                        tr("&Recover"), this);
    m_pRecoverButton->setObjectName(QStringLiteral("recoverButton"));
    m_pRecoverButton->setAccessibleName(tr("Recover the chosen categories"));
    m_pRecoverButton->setDefault(true);
    m_pStopButton = new QPushButton(QIcon::fromTheme(QStringLiteral("process-stop"),
                                                     style()->standardIcon(QStyle::SP_BrowserStop)),
                                    tr("S&top"), this);
    m_pStopButton->setObjectName(QStringLiteral("cancelCategoriesButton"));
    m_pStopButton->setAccessibleName(tr("Stop without recovering"));

    auto *pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pTitle);
    pLayout->addLayout(pGrid);
    pLayout->addStretch();
    auto *pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pStopButton);
    pButtons->addWidget(m_pRecoverButton);
    pLayout->addLayout(pButtons);
    // pPrevious is null only when Categories::all() is empty; otherwise Recover follows the last
    // checkbox in the tab order.
    if (pPrevious)
        setTabOrder(pPrevious, m_pRecoverButton);
    setTabOrder(m_pRecoverButton, m_pStopButton);

    // chosen() is read when the button is clicked, so the signal carries the checks as they are at
    // that moment.
    connect(m_pRecoverButton, &QPushButton::clicked, this,
            [this] { emit recoverRequested(chosen()); });
    connect(m_pStopButton, &QPushButton::clicked, this, &CategoriesPage::stopRequested);
}

QString CategoriesPage::titleOf(int nId)
{
    switch (nId) {
    case CategoryIds::Contacts:
        return tr("Contacts");
    case CategoryIds::Notes:
        return tr("Notes");
    case CategoryIds::Reminders:
        return tr("Reminders");
    case CategoryIds::Calendar:
        return tr("Calendar");
    case CategoryIds::Photos:
        return tr("Photos");
    default:
        // An id with no translated title falls back to Categories::nameOf().
        return Categories::nameOf(nId);
    }
}

QString CategoriesPage::countText(int nHeld)
{
    // This is tested before the general negative case, so kNotServed gets its own text whatever
    // its value.
    if (nHeld == RecoverySummary::kNotServed)
        return tr("not offered by this source");
    // Some sources keep no count (iCloud's notes): the recovery counts them as it lists them.
    if (nHeld < 0)
        return tr("counted as they are recovered");
    // QLocale() is the default that main() sets; with an English default, 1234 reads "1,234 in the
    // account".
    return tr("%1 in the account").arg(QLocale().toString(nHeld));
}

void CategoriesPage::showCounts(const QMap<QString, int> &mapHeld)
{
    for (auto it = m_mapChecks.cbegin(); it != m_mapChecks.cend(); ++it) {
        // The photos are counted as files (what the user has) and as album entries.
        const QString strName = it.key() == CategoryIds::Photos ? QStringLiteral("photo files")
                                                                : Categories::nameOf(it.key());
        // A name missing from mapHeld gives -1, which goes through countText() and the checks
        // below like any other value.
        const int nHeld = mapHeld.value(strName, -1);
        m_mapCounts.value(it.key())->setText(countText(nHeld));
        // What the source does not offer cannot be recovered from it.
        it.value()->setChecked(nHeld != RecoverySummary::kNotServed);
        it.value()->setEnabled(nHeld != RecoverySummary::kNotServed);
    }
    // setChecked() emits toggled only when the state changes, so the button is updated here to
    // cover the case where no check changed.
    updateButtons();
    m_pRecoverButton->setFocus();
}

QSet<int> CategoriesPage::chosen() const
{
    QSet<int> setChosen;
    for (auto it = m_mapChecks.cbegin(); it != m_mapChecks.cend(); ++it) {
        // Both conditions must hold: a category the source does not serve never counts, whatever
        // its check state.
        if (it.value()->isChecked() && it.value()->isEnabled())
            setChosen.insert(it.key());
    }
    return setChosen;
}

void CategoriesPage::updateButtons()
{
    m_pRecoverButton->setEnabled(!chosen().isEmpty());
}
