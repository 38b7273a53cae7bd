#pragma once

#include <QMap>
#include <QSet>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

/** The categories to recover, each with what the account holds of it. */
class CategoriesPage : public QWidget
{
    Q_OBJECT

public:
    explicit CategoriesPage(QWidget *pParent = nullptr);

    /** The user's name of a category, translated ("Contacts"). */
    static QString titleOf(int nId);
    /** What the account holds of a category, as the page tells it; empty when not counted. */
    static QString countText(int nHeld);

    /** Every category checked, with the account's counts (category name → records). */
    void showCounts(const QMap<QString, int> &mapHeld);
    QSet<int> chosen() const;

signals:
    void recoverRequested(const QSet<int> &setCategories);
    void stopRequested();

private:
    void updateButtons();

    QMap<int, QCheckBox *> m_mapChecks;
    QMap<int, QLabel *> m_mapCounts;
    QPushButton *m_pRecoverButton;
    QPushButton *m_pStopButton;
};
