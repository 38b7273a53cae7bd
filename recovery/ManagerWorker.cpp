#include "ManagerWorker.h"

#include "CloudData.h"

ManagerWorker::ManagerWorker(QObject *pParent) : QObject(pParent), m_pContext(new QObject)
{
    m_pContext->moveToThread(&m_thread);
    m_thread.start();
}

ManagerWorker::~ManagerWorker()
{
    // Whatever the calls left for the thread (the network's and TLS's state) is freed on it.
    QMetaObject::invokeMethod(
        m_pContext, [] { CloudData::releaseThreadState(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_pContext;
}

void ManagerWorker::run(std::function<void()> work, std::function<void()> done)
{
    // The answer is posted to this object before its destructor can have returned (it waits
    // for the thread); a posted answer is dropped with the object.
    QMetaObject::invokeMethod(
        m_pContext,
        [this, work = std::move(work), done = std::move(done)] {
            work();
            QMetaObject::invokeMethod(this, done, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}
