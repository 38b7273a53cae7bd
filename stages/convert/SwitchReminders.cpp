#include "icloudTypeDataSwitchThread.h"

void icloudTypeDataSwitchThread::switchReminders() {}
