// Checks the sanitizer runtime itself: draws and encodes an image on two threads as the
// tests do (loading Qt's image plugins), leaks one block on purpose and exits. A working
// runtime with leak checking on reports exactly that leak; a runtime whose leak scan
// dies, or that has leak checking off, does not.
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <cstdio>
#include <cstring>

namespace
{
// Volatile, so that the compiler cannot see the block is never read and drop it.
char *volatile g_pLeak = nullptr;

void drawAndEncode()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(8, 8, 32, 16), Qt::darkBlue);
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    image.save(&buffer, "PNG");
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    drawAndEncode();
    QThread *pThread = QThread::create(drawAndEncode);
    pThread->start();
    pThread->wait();
    delete pThread;

    // The deliberate leak: the only pointer to the block is dropped.
    g_pLeak = new char[4242];
    std::memset(g_pLeak, 1, 4242);
    std::printf("probe done %d\n", g_pLeak[7]);
    g_pLeak = nullptr;
    return 0;
}
