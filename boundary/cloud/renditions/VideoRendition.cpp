#include "VideoRendition.h"

#include "CCommonUtils.h"
#include "MessageCapture.h"
#include "RenditionMaker.h"
#include "UprightRotation.h"

#include <QFile>
#include <QLoggingCategory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace cloud
{
namespace
{
Q_LOGGING_CATEGORY(lcFfmpeg, "ffmpeg")

// FFmpeg prints to stderr unless told otherwise, without naming the file. Its warnings and
// errors become Qt messages instead, which the decoding thread's MessageCapture collects.
void logToQt(void *pClass, int nLevel, const char *pszFormat, va_list args)
{
    if (nLevel > AV_LOG_WARNING)
        return;
    char szLine[512];
    // Without the "[mov,mp4,... @ 0x...]" prefix: an address means nothing to a reader.
    int nPrintPrefix = 0;
    av_log_format_line2(pClass, nLevel, pszFormat, args, szLine, int(sizeof szLine), &nPrintPrefix);
    const QString strLine = QString::fromUtf8(szLine).trimmed();
    if (!strLine.isEmpty())
        qCWarning(lcFfmpeg, "%s", qUtf8Printable(strLine));
}

// Through Qt's file so that the path's encoding is Qt's business on every platform, and so
// that no FFmpeg protocol ever opens anything by name.
int readPacket(void *pUser, uint8_t *pBuffer, int nSize)
{
    const qint64 nRead =
        static_cast<QFile *>(pUser)->read(reinterpret_cast<char *>(pBuffer), nSize);
    if (nRead < 0)
        return AVERROR(EIO);
    return nRead == 0 ? AVERROR_EOF : int(nRead);
}

int64_t seekFile(void *pUser, int64_t nOffset, int nWhence)
{
    auto *pFile = static_cast<QFile *>(pUser);
    if (nWhence & AVSEEK_SIZE)
        return pFile->size();
    qint64 nPosition = nOffset;
    switch (nWhence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        nPosition += pFile->pos();
        break;
    case SEEK_END:
        nPosition += pFile->size();
        break;
    default:
        return -1;
    }
    if (nPosition < 0 || !pFile->seek(nPosition))
        return -1;
    return nPosition;
}

struct IoFree {
    void operator()(AVIOContext *p) const
    {
        av_freep(&p->buffer);
        avio_context_free(&p);
    }
};
struct FormatClose {
    void operator()(AVFormatContext *p) const { avformat_close_input(&p); }
};
struct CodecFree {
    void operator()(AVCodecContext *p) const { avcodec_free_context(&p); }
};
struct PacketFree {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame *p) const { av_frame_free(&p); }
};
struct ScaleFree {
    void operator()(SwsContext *p) const { sws_freeContext(p); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

QString errorText(int nError)
{
    char szText[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(nError, szText, sizeof szText);
    return QString::fromUtf8(szText);
}

const int32_t *displayMatrix(const AVStream *pStream)
{
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 31, 100)
    const AVPacketSideData *pSide =
        av_packet_side_data_get(pStream->codecpar->coded_side_data,
                                pStream->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    if (!pSide || pSide->size < 9 * sizeof(int32_t))
        return nullptr;
    return reinterpret_cast<const int32_t *>(pSide->data);
#else
    size_t nSize = 0;
    const uint8_t *pData = av_stream_get_side_data(pStream, AV_PKT_DATA_DISPLAYMATRIX, &nSize);
    if (!pData || nSize < 9 * sizeof(int32_t))
        return nullptr;
    return reinterpret_cast<const int32_t *>(pData);
#endif
}

// The decoding of one file: reads packets of one stream and keeps the frame wanted.
class FrameReader
{
public:
    FrameReader(AVFormatContext *pFormat, AVCodecContext *pCodec, int nStream)
        : m_pFormat(pFormat), m_pCodec(pCodec), m_nStream(nStream), m_pPacket(av_packet_alloc()),
          m_pFrame(av_frame_alloc())
    {
    }

    // The first frame at or after @p nTarget (in the stream's time base) decoded from the key
    // frame before it, or the last one decoded when the budget ends first. Null when none.
    // A file that cannot seek is read from where it is.
    Frame frameAt(int64_t nTarget)
    {
        if (!m_pPacket || !m_pFrame)
            return Frame();
        av_seek_frame(m_pFormat, m_nStream, nTarget, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(m_pCodec);
        Frame kept;
        int nFrames = 0;
        bool bDrained = false;
        while (!bDrained && m_nPackets < VideoRendition::kMaxPackets) {
            const int nRead = av_read_frame(m_pFormat, m_pPacket.get());
            if (nRead < 0) {
                // The end (or a damaged rest): what the decoder still holds comes out now.
                avcodec_send_packet(m_pCodec, nullptr);
                bDrained = true;
            } else {
                ++m_nPackets;
                const bool bOurs = m_pPacket->stream_index == m_nStream;
                const int nSent = bOurs ? avcodec_send_packet(m_pCodec, m_pPacket.get()) : 0;
                av_packet_unref(m_pPacket.get());
                if (!bOurs)
                    continue;
                if (nSent < 0)
                    m_nLastError = nSent; // a damaged packet: the next ones may decode
            }
            int nReceived = 0;
            while ((nReceived = avcodec_receive_frame(m_pCodec, m_pFrame.get())) == 0) {
                ++nFrames;
                if (!kept)
                    kept.reset(av_frame_alloc());
                if (!kept)
                    return Frame();
                av_frame_unref(kept.get());
                av_frame_move_ref(kept.get(), m_pFrame.get());
                const int64_t nTime = kept->best_effort_timestamp;
                if (nTime == AV_NOPTS_VALUE || nTime >= nTarget ||
                    nFrames >= VideoRendition::kMaxFrames)
                    return kept;
            }
            if (nReceived != AVERROR(EAGAIN) && nReceived != AVERROR_EOF)
                m_nLastError = nReceived;
        }
        return kept;
    }

    int lastError() const { return m_nLastError; }

private:
    AVFormatContext *m_pFormat;
    AVCodecContext *m_pCodec;
    int m_nStream;
    std::unique_ptr<AVPacket, PacketFree> m_pPacket;
    Frame m_pFrame;
    int m_nPackets = 0;
    int m_nLastError = 0;
};

// The frame's pixels in RGB at @p target, through libswscale.
QImage toImage(const AVFrame *pFrame, const QSize &target)
{
    const auto eFormat = AVPixelFormat(pFrame->format);
    std::unique_ptr<SwsContext, ScaleFree> scaler(
        sws_getContext(pFrame->width, pFrame->height, eFormat, target.width(), target.height(),
                       AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler)
        return QImage();
    const int nSpace = pFrame->colorspace == AVCOL_SPC_BT709        ? SWS_CS_ITU709
                       : pFrame->colorspace == AVCOL_SPC_BT2020_NCL ? SWS_CS_BT2020
                                                                    : SWS_CS_DEFAULT;
    sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(nSpace),
                             pFrame->color_range == AVCOL_RANGE_JPEG,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    // libswscale wants aligned rows, which a QImage of odd width does not have.
    Frame rgb(av_frame_alloc());
    if (!rgb)
        return QImage();
    rgb->format = AV_PIX_FMT_RGB24;
    rgb->width = target.width();
    rgb->height = target.height();
    if (av_frame_get_buffer(rgb.get(), 0) < 0)
        return QImage();
    if (sws_scale(scaler.get(), pFrame->data, pFrame->linesize, 0, pFrame->height, rgb->data,
                  rgb->linesize) != target.height())
        return QImage();
    QImage image(target, QImage::Format_RGB888);
    if (image.isNull())
        return QImage();
    for (int y = 0; y < target.height(); ++y)
        std::memcpy(image.scanLine(y), rgb->data[0] + qint64(y) * rgb->linesize[0],
                    size_t(target.width()) * 3);
    return image;
}

// The size the frame is shown at: its pixels stretched by their aspect ratio.
QSize displaySize(const AVFrame *pFrame, AVRational aspect)
{
    if (aspect.num <= 0 || aspect.den <= 0)
        aspect = pFrame->sample_aspect_ratio;
    double dWidth = pFrame->width;
    if (aspect.num > 0 && aspect.den > 0) {
        const double dRatio = av_q2d(aspect);
        // An absurd ratio is a damaged header, not a picture to stretch.
        if (dRatio >= 0.1 && dRatio <= 10)
            dWidth *= dRatio;
    }
    return QSize(qMax(1, int(std::lround(dWidth))), pFrame->height);
}
} // namespace

QImage VideoRendition::decode(const QString &strPath, int nShortSide, int *pOrientation,
                              QString *pReason)
{
    *pOrientation = 1;
    static std::once_flag s_logRouted;
    std::call_once(s_logRouted, [] { av_log_set_callback(logToQt); });
    QString strMessage;
    const common::MessageCapture capture(
        [&strMessage](const QString &strReason) { strMessage = strReason; });
    const auto damaged = [&strMessage](const QString &strWhat) {
        return QStringLiteral("damaged video: %1").arg(strMessage.isEmpty() ? strWhat : strMessage);
    };

    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        *pReason = QStringLiteral("cannot read the file: %1").arg(file.errorString());
        return QImage();
    }
    constexpr int kBufferSize = 64 * 1024;
    auto *pBuffer = static_cast<unsigned char *>(av_malloc(kBufferSize));
    if (!pBuffer) {
        *pReason = QStringLiteral("out of memory");
        return QImage();
    }
    std::unique_ptr<AVIOContext, IoFree> io(
        avio_alloc_context(pBuffer, kBufferSize, 0, &file, readPacket, nullptr, seekFile));
    if (!io) {
        av_free(pBuffer);
        *pReason = QStringLiteral("out of memory");
        return QImage();
    }
    AVFormatContext *pFormat = avformat_alloc_context();
    if (!pFormat) {
        *pReason = QStringLiteral("out of memory");
        return QImage();
    }
    pFormat->pb = io.get();
    // Only the QuickTime/MP4 demuxer: no probing, so no other demuxer (playlists, concat
    // lists) ever reads the data and opens other files by name.
    const AVInputFormat *pInput = av_find_input_format("mov");
    if (!pInput) {
        avformat_free_context(pFormat);
        *pReason = QStringLiteral("no QuickTime/MP4 support in FFmpeg");
        return QImage();
    }
    AVDictionary *pOptions = nullptr;
    av_dict_set(&pOptions, "enable_drefs", "0", 0);
    const int nOpened = avformat_open_input(&pFormat, nullptr, pInput, &pOptions);
    av_dict_free(&pOptions);
    if (nOpened < 0) { // pFormat is freed by the failed call
        *pReason = damaged(errorText(nOpened));
        return QImage();
    }
    const std::unique_ptr<AVFormatContext, FormatClose> format(pFormat);

    const AVCodec *pDecoder = nullptr;
    const int nStream = av_find_best_stream(pFormat, AVMEDIA_TYPE_VIDEO, -1, -1, &pDecoder, 0);
    if (nStream == AVERROR_STREAM_NOT_FOUND) {
        *pReason = QStringLiteral("no video stream");
        return QImage();
    }
    if (nStream < 0 || !pDecoder) {
        // Asked again without a decoder, only to name the codec there is none for.
        const int nAny = av_find_best_stream(pFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodecID eCodec =
            nAny >= 0 ? pFormat->streams[nAny]->codecpar->codec_id : AV_CODEC_ID_NONE;
        *pReason = QStringLiteral("no decoder for the video (%1)")
                       .arg(QString::fromUtf8(avcodec_get_name(eCodec)));
        return QImage();
    }
    AVStream *pStream = pFormat->streams[nStream];
    const AVCodecParameters *pParameters = pStream->codecpar;
    if (pParameters->width <= 0 || pParameters->height <= 0 ||
        qint64(pParameters->width) * pParameters->height > CCommonUtils::kMaxImagePixels) {
        *pReason = QStringLiteral("damaged video: frame size %1x%2")
                       .arg(pParameters->width)
                       .arg(pParameters->height);
        return QImage();
    }
    std::unique_ptr<AVCodecContext, CodecFree> codec(avcodec_alloc_context3(pDecoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), pParameters) < 0) {
        *pReason = QStringLiteral("out of memory");
        return QImage();
    }
    // The pool decodes several files at once; within one, a thread of its own is enough.
    codec->thread_count = 1;
    codec->pkt_timebase = pStream->time_base;
    // A frame size the container hides from its header is still bounded in the decoder.
    codec->max_pixels = CCommonUtils::kMaxImagePixels;
    const int nCodecOpened = avcodec_open2(codec.get(), pDecoder, nullptr);
    if (nCodecOpened < 0) {
        *pReason = damaged(errorText(nCodecOpened));
        return QImage();
    }

    const int64_t nStart = pStream->start_time != AV_NOPTS_VALUE ? pStream->start_time : 0;
    int64_t nDuration = pStream->duration;
    if (nDuration <= 0 && pFormat->duration > 0)
        nDuration = av_rescale_q(pFormat->duration, AV_TIME_BASE_Q, pStream->time_base);
    // A tenth in: past a fade from black at the start, still the moment the video is about.
    const int64_t nTarget = nStart + qMax<int64_t>(0, nDuration) / 10;
    FrameReader reader(pFormat, codec.get(), nStream);
    Frame frame = reader.frameAt(nTarget);
    if (!frame && nTarget != nStart)
        frame = reader.frameAt(nStart);
    if (!frame) {
        *pReason = reader.lastError() < 0 ? damaged(errorText(reader.lastError()))
                                          : damaged(QStringLiteral("no frame decoded"));
        return QImage();
    }
    const QSize shown = displaySize(frame.get(), pStream->sample_aspect_ratio);
    const QImage image = toImage(frame.get(), RenditionMaker::fittedSize(shown, nShortSide));
    if (image.isNull()) {
        *pReason = damaged(QStringLiteral("frame not convertible"));
        return QImage();
    }
    if (const int32_t *pMatrix = displayMatrix(pStream))
        *pOrientation = orientationOf(pMatrix);
    return image;
}

int VideoRendition::orientationOf(const qint32 *pMatrix)
{
    int32_t matrix[9];
    std::memcpy(matrix, pMatrix, sizeof matrix);
    // A negative determinant is a mirror; undone across the vertical axis, what remains is
    // a turn.
    const double dDeterminant =
        double(matrix[0]) * double(matrix[4]) - double(matrix[1]) * double(matrix[3]);
    const bool bMirror = dDeterminant < 0;
    if (bMirror) {
        matrix[0] = -matrix[0];
        matrix[3] = -matrix[3];
    }
    // FFmpeg counts anticlockwise.
    const double dAnticlockwise = av_display_rotation_get(matrix);
    if (std::isnan(dAnticlockwise))
        return 1;
    return orientationFor(-int(std::lround(dAnticlockwise)), bMirror);
}
} // namespace cloud
