#include "MVContactData.h"

MVContactData::MVContactData() = default;
MVContactData::~MVContactData() = default;
