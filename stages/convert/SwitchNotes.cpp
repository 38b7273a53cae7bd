#include "icloudTypeDataSwitchThread.h"

void icloudTypeDataSwitchThread::switchNotes() {}
