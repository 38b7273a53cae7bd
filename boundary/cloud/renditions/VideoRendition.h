#pragma once

#include <QImage>
#include <QString>

namespace cloud
{
/**
 * The video path of RenditionMaker, through FFmpeg's libraries (only their LGPL parts): a
 * frame from about a tenth into a QuickTime or MP4 file (also a Live Photo's video half),
 * scaled with libswscale. Only the QuickTime/MP4 demuxer ever sees the data, external data
 * references are not followed, and at most a bounded number of packets is read. FFmpeg's log
 * is routed into Qt messages (category "ffmpeg", warnings and errors only) for the whole
 * process the first time a video is decoded. Safe to call from several threads at once.
 */
class VideoRendition
{
public:
    /**
     * A frame of @p strPath as stored, scaled down to a short side of @p nShortSide (never
     * up, the pixel aspect ratio applied); @p pOrientation receives the EXIF-numbered
     * orientation that the video's display matrix asks for (1 when none). A null image, with
     * @p pReason ("no video stream", "damaged video: ...", ...), when no frame can be had.
     */
    static QImage decode(const QString &strPath, int nShortSide, int *pOrientation,
                         QString *pReason);

    /**
     * The orientation (1 to 8, as EXIF numbers them) that turns a frame as the display
     * matrix @p pMatrix (nine 16.16/2.30 fixed-point values, as stored in MP4/QuickTime files
     * and FFmpeg's side data) shows it, rounded to a quarter turn.
     */
    static int orientationOf(const qint32 *pMatrix);

    /** The most packets read from one file. */
    static constexpr int kMaxPackets = 1500;
    /** The most frames decoded from one file in search of the one wanted. */
    static constexpr int kMaxFrames = 150;
};
} // namespace cloud
