#pragma once

#include <QCoreApplication>
#include <QString>
#include <QVector>

/**
 * The time left of one stage of a job, from the stage's own recent rate.
 *
 * Fed with (time, fraction done) samples of the running stage; the rate is that of a moving
 * window of the last samples (longer for a slow stage, so that it spans some progress). No estimate
 * is given until the stage has run long enough, the window holds enough samples and its rate is
 * steady (its older and newer halves agree), so that a stage starting slowly or in bursts never
 * shows a figure it cannot keep. A new stage starts afresh (reset()). Knows no clock: the caller
 * passes the times.
 */
class TimeLeftEstimator
{
    Q_DECLARE_TR_FUNCTIONS(TimeLeftEstimator)

public:
    /** The window the rate is taken over. */
    static constexpr qint64 kWindowMs = 20000;
    /** The least progress the window spans: progress comes in steps (whole percents), and a
     *  rate over a few steps is no rate. */
    static constexpr double kMinAdvance = 0.06;
    /** How long a stage runs before any estimate. */
    static constexpr qint64 kSettleMs = 4000;
    /** How many samples the window holds before any estimate. */
    static constexpr int kMinSamples = 5;
    /** How far the two halves' rates may differ (the faster at most this times the slower). */
    static constexpr double kSteadyRatio = 1.5;

    /** Forgets the samples: a new stage begins. */
    void reset();
    /** Adds a sample: at @p nMs (any monotonic origin), @p dFraction (0 to 1) of the stage
     *  is done. A fraction lower than the last one starts the stage afresh. */
    void add(qint64 nMs, double dFraction);
    /** The seconds left at the window's rate; -1 while no estimate holds. */
    qint64 secondsLeft() const;
    /** secondsLeft() as text ("about 3 min left"); empty while no estimate holds. */
    QString text() const;
    /** @p nSeconds left as text, rounded as a person says it. */
    static QString format(qint64 nSeconds);

private:
    struct Sample {
        qint64 nMs;
        qint64 nChangedMs; // when the fraction reached this value
        double dFraction;
    };
    /** The rate (fraction per millisecond) between the steps two samples stand at; 0 when
     *  none advanced. */
    static double rate(const Sample &from, const Sample &to);

    QVector<Sample> m_listWindow;
    qint64 m_nStageStartMs = -1;
};
