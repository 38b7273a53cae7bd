#pragma once

#include <QMutex>
#include <QString>

/**
 * The progress of a job on standard error: a bar redrawn in place on a terminal, plain
 * lines (one per stage and per 10 percent) otherwise, so that logs stay readable.
 * Thread-safe: messages from other threads clear the bar before they are printed.
 */
class ProgressBar
{
public:
    explicit ProgressBar(bool bTerminal, bool bEnabled = true);

    void show(const QString &strStage, int nPercent);
    /** Ends the bar's line so that other text can follow. */
    void finish();
    /** Clears the bar before another message is printed, so the two do not mix. */
    void clearLine();
    bool isTerminal() const { return m_bTerminal; }
    /** Prints one message line on standard error, clearing the bar first. */
    void message(const QString &strText);

    static constexpr int kWidth = 30;

private:
    mutable QMutex m_mutex;
    bool m_bTerminal;
    bool m_bEnabled;
    bool m_bDrawn = false;
    QString m_strLastStage;
    int m_nLastPercent = -1;
};
