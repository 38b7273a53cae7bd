#pragma once

#include <QObject>
#include <QThread>

#include <functional>

/**
 * A thread of its own for the manager's calls that wait for the account's answer (the
 * sign-in, a count), one at a time, so that the run's thread goes on turning. Its own thread
 * rather than a shared pool's: the network and TLS state those calls leave in their thread
 * ends with it, when this object is destroyed, not at some later point of the process.
 */
class ManagerWorker : public QObject
{
    Q_OBJECT

public:
    explicit ManagerWorker(QObject *pParent = nullptr);
    /** Waits for a call still running, then ends the thread. */
    ~ManagerWorker() override;

    /** Runs @p work on the worker's thread, then @p done on this object's thread (never
     *  after this object is gone). */
    void run(std::function<void()> work, std::function<void()> done);

private:
    QThread m_thread;
    QObject *m_pContext; // lives on m_thread
};
