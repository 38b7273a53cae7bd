#include "icloudTypeDataSwitchThread.h"

void icloudTypeDataSwitchThread::switchCalendar() {}
