#include "icloudTypeDataUpdateThread.h"

void icloudTypeDataUpdateThread::updateNoteAttachments() {}
