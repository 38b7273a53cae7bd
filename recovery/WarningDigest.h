#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

/**
 * The warnings of a run, each told once: repeats are counted, not printed again.
 *
 * A warning that comes again word for word is one line with its count ("(42 times)");
 * warnings that say the same of different files ("<file>: <reason>", the same reason) are
 * one line, the first of them, with how many more there are ("(and 41 more like it)").
 * The log file holds every one of them. Safe to add to from any thread.
 */
class WarningDigest
{
    Q_DECLARE_TR_FUNCTIONS(WarningDigest)

public:
    /** Counts @p strWarning. */
    void add(const QString &strWarning);
    /** The lines for the warnings added since the last take(), in the order they first
     *  came, each once with its count. */
    QStringList take();
    /** How many warnings were added in all. */
    int count() const;

    /** What warnings of one kind have in common: the reason after the last ": " (the file
     *  comes before it), or the whole text when it names no file. */
    static QString kindOf(const QString &strWarning);

private:
    struct Kind {
        QString strFirst;
        int nCount = 0;
        bool bAllSame = true; // every one of them said word for word the same
    };
    mutable QMutex m_mutex;
    QStringList m_listOrder; // kinds, in the order they first came
    QHash<QString, Kind> m_hashKinds;
    int m_nTotal = 0;
};
