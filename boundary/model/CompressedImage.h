#pragma once

#include "model_export.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

/**
 * An image kept compressed in memory: JPEG for an opaque picture (about a tenth of its raw
 * size), PNG when it has transparency, so that its clear parts survive. It converts to and
 * from QImage, so a field of this type reads and writes like a QImage field: assigning a
 * QImage compresses it, reading decodes it anew each time.
 */
class MODEL_EXPORT CompressedImage
{
public:
    CompressedImage() = default;
    // Implicit on purpose: a QImage may be assigned as before.
    CompressedImage(const QImage &image); // NOLINT(google-explicit-constructor)
    CompressedImage &operator=(const QImage &image);

    /** The image, decoded; a null image when there is none. */
    QImage image() const;
    operator QImage() const { return image(); } // NOLINT(google-explicit-constructor)

    bool isNull() const { return m_byteData.isEmpty(); }
    QSize size() const { return m_size; }
    /** The compressed bytes and their format ("JPEG" or "PNG"); empty when null. */
    QByteArray data() const { return m_byteData; }
    const char *format() const { return m_bPng ? "PNG" : "JPEG"; }
    /** The usual file name extension of the format: "jpg" or "png". */
    const char *extension() const { return m_bPng ? "png" : "jpg"; }

private:
    QByteArray m_byteData;
    QSize m_size;
    bool m_bPng = false;
};
