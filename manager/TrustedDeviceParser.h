#pragma once

#include "iCloudDatasbyTypesManager.h"

/**
 * Picks one trusted-device description apart. The description is read as a flat object of
 * string pairs, quoted or not: quotes and braces are dropped, pairs are cut at commas and
 * key from value at the first colon; keys are matched ignoring case and nothing is
 * trimmed. A piece without a colon leaves its field as it was.
 */
iCloudDatasbyTypesManager::saDevice parseTrustedDevice(const QByteArray &raw);
