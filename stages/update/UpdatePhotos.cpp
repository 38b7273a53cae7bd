#include "icloudTypeDataUpdateThread.h"

void icloudTypeDataUpdateThread::updatePhotos() {}
