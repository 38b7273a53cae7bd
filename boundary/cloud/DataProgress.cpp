/*
 * Default hooks: events are ignored and every query is answered true.
 */
#include "DataProgress.h"

DataProgress::~DataProgress() = default;

void DataProgress::progressEvent(int) {}

bool DataProgress::progressQuery(int)
{
    return true;
}
