#pragma once

#include "RenditionKey.h"

#include <QString>

namespace cloud
{
/** One file for RenditionPool to make a rendition of. */
struct RenditionJob {
    int nId = 0;         // the caller's own number, handed back with the result
    QString strFilePath; // the local file to read
    RenditionKey key;    // the cache entry's identity
};
} // namespace cloud
