#include "icloudTypeDataSwitchThread.h"

void icloudTypeDataSwitchThread::switchContacts() {}
